#pragma once
// The desktop session: what the processes of one user on this machine share, as the processes on one
// Windows desktop do. It lives in a session folder: `$LUMET_RUNTIME_DIR`, else `$XDG_RUNTIME_DIR/lumet`,
// else `lumet-<uid>` in the temporary folder, created with mode 0700 and used only when it is a
// directory (not a link) owned by this user with no access for others.
//
// - A named mutex (CreateMutexW) also takes an exclusive lock on the file "mutex-<hex of the UTF-8
//   name>" there: when another process holds it, the name exists (ERROR_ALREADY_EXISTS); the lock goes
//   when the last handle is closed or the process ends.
// - A process with windows answers its peers on "peer-<pid>.sock" there, one request line each:
//     find <title>                       -> the handle of its top-level window of that text, or 0
//     topmost <handle>                   -> 1 once that window was made topmost, else 0
//     send <message name> <wParam> <lParam> -> the number of its top-level windows that handled the
//                                             registered message of that name
//   Its listener thread hands "topmost" and "send" to the window's thread as a sent message and
//   answers after the dispatch. FindWindowW, SetWindowPos of a found foreign window and a broadcast
//   SendMessageW of a registered message are the callers. A request gives up after kPeerTimeoutMs on
//   the shared clock, and a peer that let one run out is not asked again (it hangs); a socket nobody
//   listens on is removed.
// Without a usable session folder both stay within the process (a warning says why, once).

#include <string>
#include <string_view>

namespace wpeer {

constexpr int kPeerTimeoutMs = 5000;
constexpr std::size_t kMaxRequestBytes = 1024;

// The session folder in use (created and checked on first use), or empty when there is none.
std::string SessionFolder();
// Another folder for tests and tools (empty: from the environment again). Stops this process's
// listener; the next window starts it in the new folder.
void SetSessionFolder(const std::string& folder);

// What this process answers to one request (the bytes its listener read, up to the line's end),
// without the trailing newline. "error ..." for a request it cannot read.
std::string Answer(std::string_view request);
// One request to the peer process `pid`, as FindWindowW and the broadcast make it; false when the
// peer cannot be reached, hangs or gave no answer within kPeerTimeoutMs.
bool Ask(long pid, const std::string& request, std::string* answer);

// Whether this process's listener is running, and the path it listens on.
bool ListenerRunning();
std::string SocketPathOf(long pid);

}  // namespace wpeer
