#pragma once
// The Cafe Radova store's account service as this desktop stands in for it. On a phone
// the store app holds the player's account, so it is signed in from the start; the app
// only asks it to log in and out. Tests script what it answers (the result of each
// operation and how long it takes) and read the calls it received in order.
//
// An answer with no delay comes at once, inside the call; with a delay it comes on a
// one-shot wall-clock timer, between frames as a phone's would.
#include <functional>
#include <string>
#include <vector>

namespace zolkavra::platform {

class StoreAccountService {
public:
    using Result = std::function<void(bool success)>;

    // What an operation answers: its success and the milliseconds before the answer.
    struct Answer {
        bool success = true;
        double delayMs = 0;
    };

    // True unless a test says otherwise; logging in or out does not change it.
    static bool isConnected();
    static void setConnected(bool connected);

    static void login(Result onResult);
    static void logout(Result onResult);
    static void setLoginAnswer(Answer answer);
    static void setLogoutAnswer(Answer answer);

    // "login" and "logout", in the order they were asked for.
    static const std::vector<std::string>& calls();
    // Answers still waiting for their delay.
    static int pendingAnswers();
};

}  // namespace zolkavra::platform
