#pragma once
// A server started in-process on a free loopback port, and clients for it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "FormCodec.h"
#include "HttpServer.h"

namespace zolkavra::testing {

class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override { startServer(); }

    void startServer(server::HttpServerOptions options = {}) {
        server_ = std::make_unique<server::HttpServer>(std::move(options));
        ASSERT_TRUE(server_->start()) << server_->lastError();
    }

    server::HttpServer& server() { return *server_; }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", server_->port());
        c.set_read_timeout(10, 0);
        c.set_tcp_nodelay(true);
        return c;
    }

    // Posts the fields form-encoded, in their order.
    httplib::Result postForm(const std::string& path, const server::Fields& fields, const httplib::Headers& headers = {}) {
        return client().Post(path.c_str(), headers, server::FormCodec::build(fields), "application/x-www-form-urlencoded");
    }

    std::unique_ptr<server::HttpServer> server_;
};

}  // namespace zolkavra::testing
