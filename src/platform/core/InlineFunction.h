/*
 * Holds one callable of any fitting type behind a fixed call signature. The constructor picks
 * where it lives, in the buffer or on the heap with its pointer in the buffer, and stores a table
 * of functions made for that type and place. Calling, copying, moving and destroying go through
 * the table, and a null table means nothing is held.
 */
#pragma once
// A copyable type-erased callable that keeps small callables inline, so that
// timers and listeners can be made and copied without touching the heap.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace zolkavra {

template <class Sig, std::size_t Size = 48>
class InlineFunction;

template <class R, class... A, std::size_t Size>
class InlineFunction<R(A...), Size> {
    struct Ops {
        R (*invoke)(void*, A&&...);
        void (*copy)(void* dst, const void* src);
        // Ends the source's hold as well: the callable at src is destroyed or its pointer handed
        // over, so the caller must null the source's ops_ or it would be destroyed twice.
        void (*move)(void* dst, void* src) noexcept;
        void (*destroy)(void*) noexcept;
    };

    template <class F, bool Inline>
    struct Impl {
        static F* get(void* p) {
            if constexpr (Inline) return static_cast<F*>(p);
            else return *static_cast<F**>(p);
        }
        static const F* get(const void* p) {
            if constexpr (Inline) return static_cast<const F*>(p);
            else return *static_cast<F* const*>(p);
        }
        static R invoke(void* p, A&&... a) { return (*get(p))(std::forward<A>(a)...); }
        static void copy(void* dst, const void* src) {
            if constexpr (Inline) ::new (dst) F(*get(src));
            else *static_cast<F**>(dst) = new F(*get(src));
        }
        static void move(void* dst, void* src) noexcept {
            if constexpr (Inline) {
                ::new (dst) F(std::move(*get(src)));
                get(src)->~F();
            } else {
                *static_cast<F**>(dst) = *static_cast<F**>(src);
            }
        }
        static void destroy(void* p) noexcept {
            if constexpr (Inline) get(p)->~F();
            else delete get(p);
        }
        static constexpr Ops ops{&invoke, &copy, &move, &destroy};
    };

    alignas(std::max_align_t) unsigned char buf_[Size];
    const Ops* ops_ = nullptr;

public:
    InlineFunction() = default;
    InlineFunction(std::nullptr_t) {}

    // Leaves out InlineFunction itself, else copying a non-const one would wrap it in another
    // instead of choosing the copy constructor.
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, InlineFunction> && std::is_invocable_r_v<R, D&, A...>>>
    InlineFunction(F&& f) {
        // move is noexcept, so a type whose own move may throw goes to the heap, where only the
        // pointer moves. With the default 48 bytes, six 8-byte captures fit and a seventh does
        // not.
        constexpr bool fits = sizeof(D) <= Size && alignof(D) <= alignof(std::max_align_t) &&
                              std::is_nothrow_move_constructible_v<D>;
        if constexpr (fits) ::new (buf_) D(std::forward<F>(f));
        else *reinterpret_cast<D**>(buf_) = new D(std::forward<F>(f));
        ops_ = &Impl<D, fits>::ops;
    }

    InlineFunction(const InlineFunction& o) : ops_(o.ops_) {
        if (ops_) ops_->copy(buf_, o.buf_);
    }
    InlineFunction(InlineFunction&& o) noexcept : ops_(o.ops_) {
        if (ops_) ops_->move(buf_, o.buf_);
        o.ops_ = nullptr;
    }
    InlineFunction& operator=(const InlineFunction& o) {
        if (this != &o) {
            // Copying may throw; done aside first, it leaves the callable held here as it was.
            InlineFunction tmp(o);
            *this = std::move(tmp);
        }
        return *this;
    }
    InlineFunction& operator=(InlineFunction&& o) noexcept {
        if (this != &o) {
            reset();
            ops_ = o.ops_;
            if (ops_) ops_->move(buf_, o.buf_);
            o.ops_ = nullptr;
        }
        return *this;
    }
    InlineFunction& operator=(std::nullptr_t) {
        reset();
        return *this;
    }
    ~InlineFunction() { reset(); }

    void reset() noexcept {
        if (ops_) ops_->destroy(buf_);
        ops_ = nullptr;
    }
    explicit operator bool() const { return ops_ != nullptr; }
    // Needs a callable to be held, so test with bool first. The cast lets a const object run a
    // callable that changes its own captures.
    R operator()(A... a) const {
        return ops_->invoke(const_cast<unsigned char*>(buf_), std::forward<A>(a)...);
    }
};

}  // namespace zolkavra
