#pragma once
// The names on the game-server link's signal (SFSManager::onEvent) and of the commands the
// app sends: the server's commands pass through unchanged, the local events are the link's
// own. The local ON_ERROR shares its name with the server's "onError" on purpose: a listener
// handles both the same way.
namespace zolkavra {

struct SFSEvent {
    // The link's own events.
    static constexpr const char* JOIN_SUCCESS = "joinSuccess";
    static constexpr const char* JOIN_FAILED = "joinFailed";
    static constexpr const char* REJOIN = "rejoin";
    static constexpr const char* REJOIN_SUCCESS = "rejoinSuccess";
    static constexpr const char* ON_ERROR = "onError";
    // The error of the local ON_ERROR.
    static constexpr const char* DISCONNECTED = "DISCONNECTED";

    // Server to app.
    static constexpr const char* CREATE_GAME = "createGame";
    static constexpr const char* START_CHRONO = "startChrono";
    static constexpr const char* STOP_CHRONO = "stopChrono";
    static constexpr const char* PLAYER_JOIN = "playerJoin";
    static constexpr const char* PLAYER_LEFT = "playerLeft";
    static constexpr const char* START_GAME = "startGame";
    static constexpr const char* NEXT_QUESTION = "nextQuestion";
    static constexpr const char* DISPLAY_QUESTION = "displayQuestion";
    static constexpr const char* UPDATE_POSITIONS = "updatePositions";
    static constexpr const char* QUESTION_TIMEOUT = "questionTimeout";
    static constexpr const char* END_QUESTION = "endQuestion";
    static constexpr const char* END_GAME = "endGame";
    static constexpr const char* REWARD = "reward";
    static constexpr const char* JOIN_ERROR = "joinError";
    static constexpr const char* ON_MESSAGE = "onMessage";
    static constexpr const char* SET_MASTER_STATUS = "setMasterStatus";
    static constexpr const char* PONG = "pong";

    // App to server ("rejoin" is REJOIN).
    static constexpr const char* JOIN = "join";
    static constexpr const char* CREATE_PRIVATE = "createPrivate";
    static constexpr const char* JOIN_PRIVATE = "joinPrivate";
    static constexpr const char* PING = "ping";
    static constexpr const char* QUIT = "quit";
    static constexpr const char* MOVE = "move";
    static constexpr const char* CHAT = "chat";
    static constexpr const char* ADD_BOT = "addBot";
    static constexpr const char* FORCE_START_GAME = "forceStartGame";
};

}  // namespace zolkavra
