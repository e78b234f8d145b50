/*
 * Drives tmux from a test by starting one short-lived tmux client for each operation and
 * collecting its standard output. The constructor starts the server on a socket inside the
 * session's own temporary directory; later calls find the server by that path and the window by
 * the session name "noza". Waiting is done by capturing the window over and over until a condition
 * holds. Nothing is kept between calls but the socket path and whether the start succeeded, which
 * decides if the destructor stops the server.
 */
#include "tests/support/tmux_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace noza::test {

namespace {

// Bounds one tmux client, not a test's wait for the screen; that has a timeout of its own.
constexpr std::chrono::seconds commandTimeout{10};
constexpr std::chrono::milliseconds captureInterval{50};

struct CommandResult {
    bool ran = false;
    int status = -1;
    std::string out;
};

// The environment of every tmux process: the test's own, with a UTF-8 locale, so the server
// and the programs in its window count and show characters as a UTF-8 terminal does.
std::vector<std::string> tmuxEnvironment() {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string_view s = *e;
        // Dropped first, so that the values added below are the only ones of their names. TMUX is
        // set inside tmux windows, so a test started from one doesn't hand that on.
        if (s.starts_with("LC_ALL=") || s.starts_with("LANG=") || s.starts_with("TMUX=")) continue;
        vars.emplace_back(s);
    }
    vars.emplace_back("LANG=C.UTF-8");
    vars.emplace_back("LC_ALL=C.UTF-8");
    return vars;
}

// Runs a program found on PATH with standard input from /dev/null; killed after the timeout.
CommandResult runCommand(std::vector<std::string> argv) {
    std::vector<std::string> env = tmuxEnvironment();
    // These arrays point into `argv` and `env`, so neither may change before the spawn. Each needs
    // a null pointer at its end.
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2];
    if (pipe(outPipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The pipe's own descriptors are closed only after the write end has been copied to descriptor
    // 1.
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, outPipe[1]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go, or the pipe would never report its end.
    close(outPipe[1]);
    CommandResult result;
    if (spawned != 0) {
        close(outPipe[0]);
        return result;
    }
    // Read until the command has ended and its output is drained: the tmux server it may
    // have started must not keep the test waiting for the end of the pipe.
    const auto deadline = std::chrono::steady_clock::now() + commandTimeout;
    int wstatus = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // Once reaped, the process must not be waited for again, hence the flag. Checking before
        // the poll means that whatever the command wrote before ending is already in the pipe when
        // it is looked at below.
        if (!ended) ended = waitpid(pid, &wstatus, WNOHANG) == pid;
        pollfd p{outPipe[0], POLLIN, 0};
        // While the command runs, a poll sleeps up to 20 ms; after its end it only asks what is
        // left.
        if (poll(&p, 1, ended ? 0 : 20) > 0 && (p.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = read(outPipe[0], buffer, sizeof buffer);
            if (n > 0) {
                result.out.append(buffer, static_cast<std::size_t>(n));
                // Goes round again without testing `ended`, so output longer than the buffer is
                // read to its last byte.
                continue;
            }
        }
        if (ended) break;
    }
    close(outPipe[0]);
    if (!ended) {
        std::string command;
        for (const std::string& a : argv) command += " " + a;
        ADD_FAILURE() << "did not end in time:" << command;
        // The wait after the kill may block, as SIGKILL can't be ignored, and it fills `wstatus`
        // for the result below.
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
    }
    result.ran = true;
    // Death by a signal is reported the way a shell does it: SIGKILL, number 9, gives 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace

// Inside single quotes sh takes everything literally but the quote itself, so each one closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty word becomes
// a pair of quotes and stays an argument.
std::string shellQuote(std::string_view word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool TmuxSession::available() {
    const CommandResult r = runCommand({"tmux", "-V"});
    // A missing program can show up as a failed spawn or as a child with a non-zero status, so
    // both are checked.
    return r.ran && r.status == 0;
}

// The status is saved first on the line after the command, because the next stty would overwrite
// it. The two `stty -g` strings hold the terminal's whole mode and are compared as text. The final
// sleep replaces the shell and keeps the window for ten minutes.
std::string TmuxSession::withEndReport(const std::string& command) {
    // The trap keeps the shell alive when Ctrl-C ends the command, without the command
    // inheriting an ignored SIGINT.
    return "trap 'true' INT; before=$(stty -g); " + command +
           "\nstatus=$?; after=$(stty -g); "
           "if [ \"$before\" = \"$after\" ]; then echo TTY-SAME; else echo TTY-CHANGED; fi; "
           "echo EXIT:$status; exec sleep 600";
}

TmuxSession::TmuxSession(const std::string& shellCommand, int columns, int rows)
    : socket_((directory_.path() / "tmux.socket").string()) {
    // `-d` lets the client return at once, leaving the server behind. The command is quoted
    // because tmux hands this last argument to a shell, which must pass it to `sh -c` as one word.
    const CommandResult r = runCommand({"tmux", "-S", socket_, "-f", "/dev/null", "new-session", "-d", "-s", "noza",
                                        "-x", std::to_string(columns), "-y", std::to_string(rows),
                                        "sh -c " + shellQuote(shellCommand)});
    started_ = r.ran && r.status == 0;
    EXPECT_TRUE(started_) << "tmux did not start a session";
}

TmuxSession::~TmuxSession() {
    // Runs before the members are destroyed, so the socket's directory still exists.
    if (started_) runCommand({"tmux", "-S", socket_, "kill-server"});
}

// Only the output comes back; a command that fails without printing looks like an empty answer.
std::string TmuxSession::tmux(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"tmux", "-S", socket_});
    return runCommand(std::move(arguments)).out;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments{"send-keys", "-t", "noza"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    tmux(arguments);
}

// `-l` turns off the lookup of key names: "Enter" types five letters.
void TmuxSession::sendText(std::string_view text) const { tmux({"send-keys", "-t", "noza", "-l", std::string(text)}); }

std::string TmuxSession::capture() const { return tmux({"capture-pane", "-p", "-J", "-t", "noza"}); }

std::string TmuxSession::paneValue(std::string_view format) const {
    std::string value = tmux({"display-message", "-p", "-t", "noza", std::string(format)});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

bool TmuxSession::waitFor(const std::function<bool(const std::string&)>& condition,
                          std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        // Tested before the clock, so the condition is tried at least once, even with a timeout of
        // zero.
        if (condition(capture())) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(captureInterval);
    }
}

bool TmuxSession::waitForText(std::string_view text, std::chrono::milliseconds timeout) const {
    // Screen rows are separated by line ends, so a text that spans two rows isn't found unless it
    // contains the line end.
    return waitFor([&](const std::string& screen) { return screen.find(text) != std::string::npos; }, timeout);
}

}  // namespace noza::test
