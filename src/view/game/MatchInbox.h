#pragma once
// The match's server messages, taken in their order of arrival. "createGame" is taken on
// the frame after it arrived (the board is built by then), and every message that arrives
// while it waits waits behind it, so nothing reaches a board before its game data. Every
// other message is taken at once.
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "platform/core/Alive.h"
#include "platform/core/Value.h"

namespace zolkavra {

class MatchInbox : public Alive {
public:
    using Handler = std::function<void(const std::string& command, const Value& params)>;

    explicit MatchInbox(Handler handler);
    ~MatchInbox() override;
    MatchInbox(const MatchInbox&) = delete;
    MatchInbox& operator=(const MatchInbox&) = delete;

    void receive(const std::string& command, const Value& params);
    // A "createGame" waits for its frame.
    bool waiting() const { return scheduled_ != 0; }
    // Messages waiting behind it, itself included.
    std::size_t queued() const { return queue_.size(); }
    // Drops what waits; nothing is taken afterwards.
    void clear();

private:
    void flush();
    void schedule();

    Handler handler_;
    std::deque<std::pair<std::string, Value>> queue_;
    unsigned scheduled_ = 0;
};

}  // namespace zolkavra
