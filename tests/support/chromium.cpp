// Headless Chromium for tests (see chromium.h).
#include "support/chromium.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "support/words.h"

namespace {

const char* const browser = "/usr/bin/chromium";

// Runs the browser with the extra arguments; its standard output, and
// whether it ended with status 0.
bool run_browser(const temp_dir& scratch, std::vector<std::string> extra, std::string& out) {
  std::vector<std::string> words = {browser,
                                    "--headless",
                                    "--no-sandbox",
                                    "--disable-gpu",
                                    "--no-first-run",
                                    "--no-default-browser-check",
                                    "--disable-extensions",
                                    "--disable-sync",
                                    "--disable-background-networking",
                                    "--disable-component-update",
                                    "--disable-dev-shm-usage",
                                    "--host-resolver-rules=MAP * ~NOTFOUND",
                                    "--no-proxy-server",
                                    "--user-data-dir=" + scratch.file("chromium-profile"),
                                    "--virtual-time-budget=30000"};
  words.insert(words.end(), extra.begin(), extra.end());
  // Standard output goes to a file, not a pipe: a helper of the browser
  // that kept a pipe open would keep the reader waiting.
  const std::string out_file = scratch.file("chromium-stdout");
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    setpgid(0, 0);
    int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int null = open("/dev/null", O_RDWR);
    dup2(fd, 1);
    dup2(null, 0);
    dup2(null, 2);
    // The browser keeps the real clock: nothing a test reads depends on
    // it, and under a preloaded libfaketime (tools/test-clocks.sh) its
    // start takes most of a minute.
    unsetenv("LD_PRELOAD");
    unsetenv("FAKETIME");
    setenv("HOME", scratch.path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", scratch.file("chromium-config").c_str(), 1);
    setenv("XDG_CACHE_HOME", scratch.file("chromium-cache").c_str(), 1);
    exec_words(words);
  }
  setpgid(pid, pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // What the browser started and left (a helper process) goes with it.
  kill(-pid, SIGKILL);
  out = read_file(out_file);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool chromium_available() { return access(browser, X_OK) == 0; }

std::string chromium_dom(const temp_dir& scratch, const std::string& url) {
  std::string out;
  if (!run_browser(scratch, {"--dump-dom", url}, out)) return "";
  return out;
}

bool chromium_screenshot(const temp_dir& scratch, const std::string& url, const std::string& png, int width,
                         int height) {
  std::string out;
  return run_browser(scratch,
                     {"--hide-scrollbars", "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                      "--screenshot=" + png, url},
                     out);
}
