#pragma once
// Callbacks with identity. Two Fn made by fn(obj, &Class::method) compare equal exactly
// when they name the same method of the same object; fn(&freeFunction) keys on the
// function; a bare lambda gets a key of its own (copies of that Fn share it).
// An Fn made from an object deriving from Alive holds the object's token weakly:
// once the object is gone, calling the Fn does nothing.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/core/Alive.h"
#include "platform/core/InlineFunction.h"

namespace zolkavra {

struct FnKey {
    const void* target = nullptr;                 // object, or free function address
    std::array<unsigned char, 16> method{};       // bytes of a member pointer
    std::uint64_t lambdaId = 0;                   // own key of a bare callable

    bool empty() const { return target == nullptr && lambdaId == 0; }
    bool operator==(const FnKey& o) const {
        return target == o.target && lambdaId == o.lambdaId && method == o.method;
    }
    bool operator!=(const FnKey& o) const { return !(*this == o); }

    static std::uint64_t nextLambdaId() {
        static std::atomic<std::uint64_t> next{0};
        return ++next;
    }
};

template <class Sig>
class Fn;

template <class R, class... A>
class Fn<R(A...)> {
public:
    using Call = InlineFunction<R(A...), 32>;

    Fn() = default;
    Fn(std::nullptr_t) {}

    // A bare callable: a key of its own.
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, Fn> && !std::is_pointer_v<D> &&
                                       std::is_invocable_r_v<R, D&, A...>>>
    Fn(F&& f) : call_(std::forward<F>(f)) {
        key_.lambdaId = FnKey::nextLambdaId();
    }

    // A free function: keyed on its address.
    Fn(R (*f)(A...)) {
        if (f) {
            call_ = f;
            key_.target = reinterpret_cast<const void*>(f);
        }
    }

    static Fn make(FnKey key, Call call, std::weak_ptr<const void> life, bool guarded) {
        Fn r;
        r.key_ = key;
        r.call_ = std::move(call);
        r.life_ = std::move(life);
        r.guarded_ = guarded;
        return r;
    }

    explicit operator bool() const { return static_cast<bool>(call_); }
    // False once the object it was made from is gone.
    bool alive() const { return call_ && !(guarded_ && life_.expired()); }

    R operator()(A... a) const {
        if (!alive()) {
            if constexpr (std::is_void_v<R>) return;
            else return R{};
        }
        return call_(std::forward<A>(a)...);
    }

    const FnKey& key() const { return key_; }
    bool operator==(const Fn& o) const { return !key_.empty() && key_ == o.key_; }
    bool operator!=(const Fn& o) const { return !(*this == o); }

private:
    FnKey key_;
    Call call_;
    std::weak_ptr<const void> life_;
    bool guarded_ = false;
};

namespace detail {
template <class M>
FnKey methodKey(const void* obj, M m) {
    static_assert(sizeof(M) <= 16, "member pointer too large");
    FnKey k;
    k.target = obj;
    std::memcpy(k.method.data(), &m, sizeof(M));
    return k;
}

template <class T>
std::pair<std::weak_ptr<const void>, bool> lifeOf(const T* obj) {
    if constexpr (std::is_base_of_v<Alive, T>) return {obj->lifeToken(), true};
    else return {{}, false};
}
}  // namespace detail

// fn(this, &Foo::onTick): keyed on the object and the method.
template <class T, class C, class R, class... A>
Fn<R(A...)> fn(T* obj, R (C::*m)(A...)) {
    static_assert(std::is_base_of_v<C, T>);
    C* self = obj;
    auto [life, guarded] = detail::lifeOf(obj);
    return Fn<R(A...)>::make(detail::methodKey(self, m),
                             [self, m](A... a) -> R { return (self->*m)(std::forward<A>(a)...); },
                             life, guarded);
}

template <class T, class C, class R, class... A>
Fn<R(A...)> fn(const T* obj, R (C::*m)(A...) const) {
    static_assert(std::is_base_of_v<C, T>);
    const C* self = obj;
    auto [life, guarded] = detail::lifeOf(obj);
    return Fn<R(A...)>::make(detail::methodKey(self, m),
                             [self, m](A... a) -> R { return (self->*m)(std::forward<A>(a)...); },
                             life, guarded);
}

// fn(&freeFunction): keyed on the function.
template <class R, class... A>
Fn<R(A...)> fn(R (*f)(A...)) {
    return Fn<R(A...)>(f);
}

// A lambda bound to an object's life: keyed on (object, key) so it can be cancelled by
// the same pair, and silent once the object is gone.
template <class Sig, class T, class F>
Fn<Sig> fnOf(const T* obj, const void* key, F&& f) {
    FnKey k;
    k.target = obj;
    std::memcpy(k.method.data(), &key, sizeof(key));
    auto [life, guarded] = detail::lifeOf(obj);
    return Fn<Sig>::make(k, typename Fn<Sig>::Call(std::forward<F>(f)), life, guarded);
}

}  // namespace zolkavra
