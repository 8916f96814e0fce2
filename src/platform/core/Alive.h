#pragma once
// Liveness token: objects that receive deferred calls (timers, answers, messages)
// derive from Alive. A callback made from such an object holds the token weakly,
// so a late call to an object that is gone does nothing. Works from constructors,
// where weak_from_this would not.
#include <memory>

namespace zolkavra {

class Alive {
public:
    Alive() : token_(std::make_shared<char>(0)) {}
    // A copy is a new object with a life of its own.
    Alive(const Alive&) : token_(std::make_shared<char>(0)) {}
    Alive& operator=(const Alive&) { return *this; }
    virtual ~Alive() = default;

    std::weak_ptr<const void> lifeToken() const { return token_; }

private:
    std::shared_ptr<char> token_;
};

}  // namespace zolkavra
