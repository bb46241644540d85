// quillora-cli run as a separate process, with its exit, its output and
// the peak of its memory.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quillora::test {

struct TExit {
    int Status = -1; // exit status, or -1 when a signal ended the process
    int Signal = 0;
    long MaxRssKb = 0;
    bool TimedOut = false;
    std::string Out;
    std::string Err;
};

class TProcess {
  public:
    // Starts args[0] with args; extraEnv ("NAME=value") joins the environment.
    TProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
             const std::string& logPrefix)
        : FOut(logPrefix + ".out"), FErr(logPrefix + ".err") {
        std::vector<std::string> env(extraEnv);
        for (char** e = environ; *e != nullptr; ++e) {
            env.emplace_back(*e);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, FErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        const int error = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            FPid = -1;
        }
    }

    pid_t Pid() const { return FPid; }

    // Waits until the process stops itself (SIGSTOP); false when it ended.
    bool WaitStopped() {
        int status = 0;
        return ::waitpid(FPid, &status, WUNTRACED) == FPid && WIFSTOPPED(status);
    }

    // Waits for the end; a process still running after limitSeconds (a hang)
    // is killed and reported as TimedOut.
    TExit Wait(int limitSeconds = 0) {
        TExit result;
        int status = 0;
        rusage usage{};
        pid_t ended = 0;
        if (limitSeconds > 0) {
            for (int tenths = 0; tenths < limitSeconds * 10; ++tenths) {
                ended = ::wait4(FPid, &status, WNOHANG, &usage);
                if (ended != 0) {
                    break;
                }
                ::usleep(100000);
            }
            if (ended == 0) {
                result.TimedOut = true;
                ::kill(FPid, SIGKILL);
            }
        }
        if (ended == 0) {
            ended = ::wait4(FPid, &status, 0, &usage);
        }
        if (ended == FPid) {
            result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            result.MaxRssKb = usage.ru_maxrss;
        }
        result.Out = ReadText(FOut);
        result.Err = ReadText(FErr);
        return result;
    }

  private:
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    pid_t FPid = -1;
    std::string FOut;
    std::string FErr;
};

} // namespace quillora::test
