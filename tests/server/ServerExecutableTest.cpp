/*
 * Runs the server executable as a child process and checks it from outside: its command line, its
 * output, its HTTP answers and its exit status. The tests pass port 0 so that the system picks a
 * free one, and learn the address from the first line the child prints. That line therefore has to
 * be read before a client can be made. Later lines log the requests, and a signal followed by
 * wait() ends the run.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "ServerJson.h"
#include "server/RawConnection.h"

// POSIX leaves this declaration to the program. Passing it to posix_spawn gives the child the
// environment of the test.
extern char** environ;

namespace zolkavra::server {
namespace {

using namespace std::chrono_literals;

// zolkavra-server as a child process, its standard output read through a pipe.
class ServerProcess {
public:
    // The list is taken by value because the program's path is put in front and argv points into
    // these very strings. They must not change once argv is filled, or the pointers could dangle.
    explicit ServerProcess(std::vector<std::string> args) {
        args.insert(args.begin(), ZOLKAVRA_SERVER_EXE);
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, standard output becomes the write end of the pipe, and the read end, which
        // only the parent needs, is closed.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // posix_spawn returns an error number instead of setting -1, so a failure is stored in
        // pid_ for started() to see.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent has given up its write end, so reading reports the end of output once the
        // child is gone.
        out_ = out[0];
    }
    ~ServerProcess() {
        // A process that wait() has already collected must not be signalled again, because the
        // system may have given its number to another one.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // The next line of output, or "" when none comes in time.
    std::string line(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // One read can bring half a line or several lines. What follows the first line break stays
        // in buffer_ for the next call.
        while (buffer_.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry{out_, POLLIN, 0};
            // The time left is worked out anew on each round, so output that trickles in cannot
            // stretch the total wait.
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return "";
            char chunk[512];
            const ssize_t n = ::read(out_, chunk, sizeof(chunk));
            // The end of the output and a read error also give an empty text, so the caller can't
            // tell them from a timeout.
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        const auto end = buffer_.find('\n');
        std::string text = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return text;
    }

    // The exit status, or -1 when the process has not ended in time.
    int wait(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG makes waitpid return at once while the child still runs, so the loop can
            // keep to its deadline.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // Death by a signal is reported as 128 plus its number, as shells do: an unhandled
                // SIGTERM (15) would give 143. An expected 0 thus proves that the server handled
                // the signal and ended by itself.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    void signal(int number) { ::kill(pid_, number); }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

// Takes what follows the first " on " in a line, or nothing when the mark is absent, as with the
// empty line of a timeout.
std::string addressIn(const std::string& line) {
    const std::string mark = " on ";
    const auto at = line.find(mark);
    return at == std::string::npos ? "" : line.substr(at + mark.size());
}

// The parameter is the number of the signal that ends the server.
class ServerExecutable : public ::testing::TestWithParam<int> {};

TEST_P(ServerExecutable, ServesTheConfigurationAndStopsOnSignal) {
    ServerProcess process({"--http-port", "0"});
    ASSERT_TRUE(process.started());
    const std::string base = addressIn(process.line());
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
    // The printed address ends in a slash, which is cut off below because the client wants only
    // scheme, host and port.
    ASSERT_EQ(base.back(), '/');

    httplib::Client client(base.substr(0, base.size() - 1));
    auto config = client.Post("/config");
    ASSERT_TRUE(config);
    EXPECT_EQ(Json::parse(config->body)["server.url"], base.substr(0, base.size() - 1));
    // The log line holds method, path and status. Reading it here also keeps it from being
    // mistaken for later output.
    EXPECT_EQ(process.line(), "POST /config 200");
    // Test routes are off unless asked for.
    auto echo = client.Post("/test/echo");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->status, 404);

    process.signal(GetParam());
    EXPECT_EQ(process.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, ServerExecutable, ::testing::Values(SIGINT, SIGTERM));

TEST(ServerExecutableOptions, ServesTestRoutesWhenAsked) {
    ServerProcess process({"--test-routes", "--http-port", "0"});
    const std::string base = addressIn(process.line());
    ASSERT_FALSE(base.empty());
    auto echo = httplib::Client(base.substr(0, base.size() - 1)).Post("/test/echo");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->status, 200);
    process.signal(SIGTERM);
    EXPECT_EQ(process.wait(), 0);
}

TEST(ServerExecutableOptions, TakesTheAdminPasswordFromTheEnvironmentAndLogsNoSecret) {
    ::setenv("ZOLKAVRA_ADMIN_PASSWORD", "from-the-environment", 1);
    // The child gets its copy of the environment when it is spawned, so the variable can be
    // removed right afterwards and doesn't reach the servers of other tests.
    ServerProcess process({"--http-port", "0"});
    ::unsetenv("ZOLKAVRA_ADMIN_PASSWORD");
    const std::string base = addressIn(process.line());
    ASSERT_FALSE(base.empty());
    httplib::Client client(base.substr(0, base.size() - 1));
    auto login = client.Post("/user/login", "mode=guest&id=secret-device", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    const std::string key = Json::parse(login->body)["authKey"];
    const httplib::Headers headers = {{"authKey", key}};
    // Without an answer this gives a null value, which equals neither expected result, so a lost
    // connection fails the check.
    const auto check = [&](const std::string& pwd) {
        auto answer = client.Post("/checkAdminPassword", headers, "pwd=" + pwd, "application/x-www-form-urlencoded");
        return answer ? Json::parse(answer->body) : Json();
    };
    EXPECT_EQ(check("zolkavra-local-admin"), Json({{"success", false}}));  // server.json's, overridden
    EXPECT_EQ(check("from-the-environment"), Json({{"success", true}}));
    std::vector<std::string> lines;
    // Three requests were made, so three lines are due. Comparing them whole shows that no device
    // id, password or key was added to them.
    for (int i = 0; i < 3; ++i) lines.push_back(process.line());
    EXPECT_EQ(lines, (std::vector<std::string>{"POST /user/login 200", "POST /checkAdminPassword 200",
                                               "POST /checkAdminPassword 200"}));
    process.signal(SIGTERM);
    EXPECT_EQ(process.wait(), 0);
}

TEST(ServerExecutableOptions, RunsTheGameServerWhenAsked) {
    ServerProcess process({"--http-port", "0", "--game-port", "0"});
    const std::string base = addressIn(process.line());
    ASSERT_FALSE(base.empty());
    // The second line announces the game port, as a bare address without a scheme and followed by
    // the further ports.
    const std::string game = addressIn(process.line());
    ASSERT_EQ(game.rfind("127.0.0.1:", 0), 0u) << game;
    EXPECT_NE(game.find("(also ports "), std::string::npos) << game;
    const int port = std::stoi(game.substr(10));

    httplib::Client client(base.substr(0, base.size() - 1));
    auto login = client.Post("/user/login", "mode=guest&id=game-device", "application/x-www-form-urlencoded");
    ASSERT_TRUE(login);
    const Json session = Json::parse(login->body);
    const std::string key = session["authKey"];
    auto config = client.Post("/game/config", {{"authKey", key}}, "modeId=1", "application/x-www-form-urlencoded");
    ASSERT_TRUE(config);
    EXPECT_EQ(Json::parse(config->body)["sfs"]["port"], port);

    zolkavra::testing::RawConnection connection(port);
    // The password field carries a JSON object as text, so it is dumped once by itself and then
    // again, escaped, as part of the line.
    const Json password = {{"authKey", key}};
    const Json line = {{"op", "login"},
                       {"zone", "zolkavra"},
                       {"user", std::to_string(session["userId"].get<int>()) + "#$$#tester#$$#N"},
                       {"password", password.dump()}};
    // The line break ends the message, and the reply is read up to its own line break.
    ASSERT_TRUE(connection.send(line.dump() + "\n"));
    EXPECT_NE(connection.read("\n").find(R"("success":true)"), std::string::npos);
    process.signal(SIGTERM);
    EXPECT_EQ(process.wait(), 0);

    ServerProcess badPort({"--http-port", "0", "--game-port", "x"});
    EXPECT_EQ(badPort.wait(), 2);
}

TEST(ServerExecutableOptions, RefusesBadArguments) {
    // Covers no arguments at all, a missing value, a value that is no number, a port above 65535
    // and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--http-port"}, {"--http-port", "x"}, {"--http-port", "70000"}, {"--http-port", "0", "--what"},
    };
    for (const auto& args : cases) {
        ServerProcess process(args);
        // The label needs this check because back() must not be called on an empty list.
        EXPECT_EQ(process.wait(), 2) << (args.empty() ? "" : args.back());
    }
    // The arguments are well formed but the folder doesn't exist, which gives status 1 instead of
    // the 2 for a bad command line.
    ServerProcess noData({"--http-port", "0", "--data", "/nonexistent/zolkavra"});
    EXPECT_EQ(noData.wait(), 1);
}

}  // namespace
}  // namespace zolkavra::server
