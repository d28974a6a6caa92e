/*
 * Serves the settle socket on its own thread and keeps the chain of settle scopes. The constructor
 * binds a Unix socket and starts Serve. Serve accepts program connections and, for each 4-byte
 * wait report, adds the reported milliseconds to the program's clock, runs the settle step and
 * answers with one byte. The destructor writes to a wake pipe to end the thread. SettleScope links
 * the scopes, so the newest one's step is current.
 */
#include "Settle.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

SettleServer::SettleServer(const QString& path, std::function<void()> settle) : path_(path), settle_(std::move(settle))
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // A path too long for sun_path, or a failed pipe, leaves listener_ at -1 and starts no thread.
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path || ::pipe2(wake_, O_CLOEXEC) != 0)
        return;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    ::unlink(name.constData());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return;
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    thread_ = std::thread([this] { Serve(); });
}

SettleServer::~SettleServer()
{
    if (thread_.joinable()) {
        const char stop = 0;
        (void)!::write(wake_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
    ::unlink(QFile::encodeName(path_).constData());
}

void SettleServer::Serve()
{
    std::map<int, std::vector<char>> clients;   // each program's connection and its unread bytes
    for (;;) {
        // Rebuilt on each pass because clients come and go; the entries from index 2 on are the
        // connections.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& [fd, pending] : clients)
            fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                clients[fd];
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const int fd = fds[i].fd;
            char bytes[64];
            const ssize_t n = ::recv(fd, bytes, sizeof bytes, 0);
            if (n <= 0) {
                // EINTR skips this client for this pass; zero bytes or another error closes it and
                // forgets its pending bytes.
                if (n < 0 && errno == EINTR)
                    continue;
                ::close(fd);
                clients.erase(fd);
                continue;
            }
            std::vector<char>& pending = clients[fd];
            pending.insert(pending.end(), bytes, bytes + n);
            std::int32_t waitedMs = 0;
            // Reports may arrive split or several at once, so each complete 4-byte value, in
            // native byte order, is taken in turn. For example, 6 bytes received handle one report
            // and keep 2 for the next recv.
            while (pending.size() >= sizeof waitedMs) {
                std::memcpy(&waitedMs, pending.data(), sizeof waitedMs);
                pending.erase(pending.begin(), pending.begin() + sizeof waitedMs);
                // Milliseconds become microseconds: a report of 25 adds 25000.
                programUs_ += 1000LL * waitedMs;
                // The step runs on the server thread, and the program is released only once it
                // returns.
                if (settle_)
                    settle_();
                const char go = 1;
                (void)!::send(fd, &go, 1, MSG_NOSIGNAL);
            }
        }
    }
    for (const auto& [fd, pending] : clients)
        ::close(fd);
}

namespace {
SettleScope* g_scope = nullptr;
}

// Each scope remembers the one before it, so ending a nested scope makes the outer one current
// again; scopes must end in the reverse order of their making.
SettleScope::SettleScope(std::function<void()> settle) : settle_(std::move(settle)), previous_(g_scope)
{
    g_scope = this;
}

SettleScope::~SettleScope()
{
    g_scope = previous_;
}

std::function<void()> SettleScope::Current()
{
    // Returns a copy of the step, which a RemoteProgram keeps after the scope has ended.
    return g_scope ? g_scope->settle_ : std::function<void()>{};
}

} // namespace testsupport
