#pragma once
// The completion and error callbacks of a server call.
//
// A call ends in exactly one of them. The first value is the answer (completion) or the
// record {msg, code} (error); what follows travels in CallExtras: the call's statistics
// record when the option `info` is set, then the caller's own values from the option
// `parameters`. Most callers want the first value only, so a callback is made from a
// callable of either shape:
//
//   CallManager::httpPost("user/me", params, fn(this, &Home::onMe));       // (const Value&)
//   CallManager::httpGet("news", nullptr, [](const Value& answer, const CallExtras& x) {
//       const Value& stats = *x.stats;  // with {"info": true}
//   }, nullptr, {{"info", true}});
//
// Made from an Fn of an Alive object (fn(this, &Page::onAnswer)), the callback does nothing
// once that object is gone.
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Fn.h"
#include "platform/core/Value.h"

namespace zolkavra {

struct CallExtras {
    // {totalTime, openingTime, receiptTime, status}, present exactly when `info` was set
    // ({totalTime: 0} for a call refused before it was queued).
    std::optional<Value> stats;
    // The option `parameters`: a list gives its elements, any other value itself.
    std::vector<Value> parameters;

    // The option `parameters` as the values it adds.
    static std::vector<Value> parametersOf(const Value& parameters) {
        if (parameters.is_null()) return {};
        if (parameters.is_array()) return std::vector<Value>(parameters.begin(), parameters.end());
        return {parameters};
    }

    // Every value after the first, in the order the callback receives them.
    std::vector<Value> values() const {
        std::vector<Value> out;
        out.reserve(parameters.size() + 1);
        if (stats) out.push_back(*stats);
        out.insert(out.end(), parameters.begin(), parameters.end());
        return out;
    }
};

class CallCallback {
public:
    using Full = Fn<void(const Value&, const CallExtras&)>;
    using Simple = Fn<void(const Value&)>;

    CallCallback() = default;
    CallCallback(std::nullptr_t) {}
    CallCallback(Full f) : full_(std::move(f)) {}
    CallCallback(Simple f) : simple_(std::move(f)) {}
    // A bare callable taking (answer, extras) or only (answer).
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, CallCallback> && !std::is_same_v<D, Full> &&
                                       !std::is_same_v<D, Simple> && !std::is_same_v<D, std::nullptr_t> &&
                                       (std::is_invocable_v<D&, const Value&, const CallExtras&> ||
                                        std::is_invocable_v<D&, const Value&>)>>
    CallCallback(F&& f) {
        if constexpr (std::is_invocable_v<D&, const Value&, const CallExtras&>) full_ = Full(std::forward<F>(f));
        else simple_ = Simple(std::forward<F>(f));
    }

    explicit operator bool() const { return static_cast<bool>(full_) || static_cast<bool>(simple_); }

    void operator()(const Value& first, const CallExtras& extras) const {
        if (full_) full_(first, extras);
        else if (simple_) simple_(first);
    }

private:
    Full full_;
    Simple simple_;
};

}  // namespace zolkavra
