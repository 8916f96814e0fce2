#pragma once
// Runs `body` in a child process that ends without closing anything, as a killed or
// crashed app would; gives its exit status (-1 when it did not exit normally).
#include <sys/wait.h>
#include <unistd.h>

namespace zolkavra::test {

template <class F>
int inChild(F body) {
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zolkavra::test
