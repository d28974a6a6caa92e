/*
 * Simulates a network module that serves one inverter over TCP on the loopback address. A serving
 * thread polls a wake descriptor, the listener and every client, gathers each client's bytes, and
 * passes a frame to Handle as soon as its length and check match or after a few milliseconds of
 * silence. Handle answers through the boot loader, the inverter or a fault, and replies for later
 * (repeats, glitch bytes) wait in copies_ until SendDueCopies sends them. Other threads change
 * state under mutex_ and call Wake, and the serving thread acts on the flags they set (drop,
 * stray, quiet, refusal) at the top of its loop. WaitIdle looks at the client descriptors in fds_
 * under fdsMutex_.
 */
#include "tools/invsim/TcpModule.h"

#include "tools/invsim/Stx.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <thread>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace invsim {

namespace {

// Real steady-clock time; listener reopening and babble deadlines use it even when SetClock
// installs another clock, while pauses and copies use ClockUs.
std::int64_t NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t NowMs() { return NowUs() / 1000; }

} // namespace

TcpModule::TcpModule(int id) : id_(id), inverter_(id)
{
    // The module takes the keep-alive write of every polling cycle.
    inverter_.SetHolding(60515, 0);
}

TcpModule::~TcpModule()
{
    Stop();
}

bool TcpModule::OpenListener(std::string* error)
{
    // Nonblocking, so accept4 in ReplyFd returns at once when no connection waits.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error)
            *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // SO_REUSEADDR lets a refused or restarted module bind its port again while old connections
    // linger.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    // On failure the descriptor is closed and listener_ is left untouched.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        if (error)
            *error = "127.0.0.1:" + std::to_string(port_) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listener_ = fd;
    return true;
}

void TcpModule::CloseListener()
{
    if (listener_ >= 0)
        ::close(listener_);
    listener_ = -1;
}

bool TcpModule::Start(int port, std::string* error)
{
    // Serve's first step takes mutex_, so it waits until Start has finished.
    std::lock_guard<std::mutex> lock(mutex_);
    port_ = port;
    if (!OpenListener(error))
        return false;
    traffic_.SetStopped(false);
    if (!serving_.Start([this] { Serve(); }, error)) {
        CloseListener();
        return false;
    }
    return true;
}

void TcpModule::Stop()
{
    // The thread is stopped before the lock is taken, since Serve takes mutex_ on every round;
    // open_ is reset and waiters woken.
    traffic_.SetStopped(true);
    serving_.Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    CloseListener();
    for (auto& c : clients_)
        CloseClient(c.fd);
    clients_.clear();
    open_ = 0;
    cv_.notify_all();
}

void TcpModule::With(const std::function<void(Inverter&)>& f)
{
    std::lock_guard<std::mutex> lock(mutex_);
    f(inverter_);
}

std::optional<std::uint16_t> TcpModule::Holding(int reg)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return inverter_.Holding(reg);
}

void TcpModule::AddFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Bridge and one-shot are flags lasting until ClearFaults, a glitch sets the byte (0x00 for a
    // negative param), and kinds IsDeviceTrait reports are not queued.
    if (fault.kind == FaultKind::Bridge)
        bridge_ = true;
    else if (fault.kind == FaultKind::OneShot)
        oneShot_ = true;
    else if (fault.kind == FaultKind::Glitch)
        SetGlitch(fault.param < 0 ? 0 : fault.param);
    else if (!IsDeviceTrait(fault.kind))
        faults_.push_back(fault);
}

void TcpModule::ClearFaults()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // quiet_ makes the serving thread also drop scheduled copies and stop any babble; Wake
        // gets it there without waiting for a timeout.
        faults_.clear();
        bridge_ = false;
        oneShot_ = false;
        quiet_ = true;
    }
    Wake();
}

int TcpModule::ReplyFd(int asker)
{
    bool bridge;
    int listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bridge = bridge_;
        listener = listener_;
    }
    if (!bridge)
        return asker;
    // A bridge forwards the inverter's bytes to the connection it has now: the newest one.
    for (;;) {
        // Accepts every waiting connection until accept4 fails; they enter fds_ at once for
        // WaitIdle, but clients_ only after Serve's read loop, while Handle still holds a
        // reference into clients_.
        const int fd = listener < 0 ? -1 : ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            break;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        takenMeanwhile_.push_back({fd, {}});
        {
            std::lock_guard<std::mutex> lock(fdsMutex_);
            fds_.push_back(fd);
        }
    }
    // The newest open connection wins: first among those just taken, then among clients_, else the
    // asker; e.g. with clients on fds 7 and 9 and 9 closed, the reply goes to 7.
    for (auto it = takenMeanwhile_.rbegin(); it != takenMeanwhile_.rend(); ++it)
        if (it->fd >= 0)
            return it->fd;
    for (auto it = clients_.rbegin(); it != clients_.rend(); ++it)
        if (it->fd >= 0)
            return it->fd;
    return asker;
}

// Used only to turn a late fault into a delay of linkWaitMs_ plus its param.
void TcpModule::SetLinkWaitMs(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    linkWaitMs_ = ms;
}

void TcpModule::Babble()
{
    // 16 KiB of 0x55, up to 64 sends per connection per round, so at most 1 MiB per turn; a full
    // socket buffer ends the round early.
    static const Bytes noise(16384, 0x55);
    const std::int64_t now = NowMs();
    for (auto& c : clients_) {
        if (c.fd < 0 || c.babbleUntilMs == 0)
            continue;
        // Reaching the deadline turns babbling off, and babbleUntilMs 0 also marks a connection
        // that never babbled.
        if (now >= c.babbleUntilMs) {
            c.babbleUntilMs = 0;
            continue;
        }
        // As much as the connection takes, a bounded amount per turn so that requests are heard.
        for (int i = 0; i < 64; ++i) {
            const ssize_t w = ::send(c.fd, noise.data(), noise.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w <= 0)
                break;
            traffic_.AddSent(static_cast<std::size_t>(w));
        }
    }
}

void TcpModule::Refuse(int ms)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        CloseListener();
        // A negative ms keeps the listener closed until Listen; otherwise Serve reopens it once
        // the real clock passes that time.
        listenAgainAtMs_ = ms < 0 ? -1 : NowMs() + ms;
    }
    Wake();
}

void TcpModule::Listen()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listenAgainAtMs_ = -1;
        // An open listener is kept; a failed reopen is not reported.
        if (listener_ < 0)
            OpenListener(nullptr);
    }
    Wake();
}

void TcpModule::DropConnections()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dropAll_ = true;
    }
    Wake();
}

bool TcpModule::SendStray(const Bytes& bytes, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // straysSent_ counts the rounds in which Serve sent stray_, so the wait ends once a round has
    // sent it, even with no client open; a second call before then replaces the bytes.
    const int before = straysSent_;
    stray_ = bytes;
    lock.unlock();
    Wake();
    lock.lock();
    // false when the serving thread has not sent the bytes within timeoutMs.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return straysSent_ != before; });
}

int TcpModule::Accepted() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

int TcpModule::OpenConnections() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

bool TcpModule::WaitForOpenConnections(int n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits for exactly n; waiting for 0 works after Stop or DropConnections, both of which
    // notify.
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return open_ == n; });
}

bool TcpModule::PauseMs(int ms)
{
    // Counted as idle meanwhile: what the program sends during the pause waits on the connection.
    const std::int64_t due = ClockUs() + 1000LL * ms;
    // pauseDueUs_ 0 means no pause; WaitIdle reads it together with busy_.
    pauseDueUs_ = due;
    busy_ = false;
    bool own;
    {
        std::lock_guard<std::mutex> lock(clockMutex_);
        own = static_cast<bool>(clock_);
    }
    bool goOn = true;
    // Each step sends due copies, then sleeps 1 ms with an own clock or copies left, otherwise
    // until the due time rounded up to whole ms, e.g. 2500 µs left gives 3 ms.
    for (std::int64_t now = ClockUs(); goOn && now < due; now = ClockUs()) {
        // Copies of earlier answers go out at their time meanwhile.
        const bool copies = SendDueCopies() > 0;
        // A wake for another reason (a refusal) does not end the pause early; a stop does.
        if (!serving_.Pause(own || copies ? 1 : static_cast<int>((due - now + 999) / 1000)))
            goOn = !serving_.Stopping();
    }
    // Busy again on return: the caller carries on with the reply.
    busy_ = true;
    pauseDueUs_ = 0;
    return goOn;
}

void TcpModule::CloseClient(int& fd)
{
    // Out of WaitIdle's sight first: the number may be the next socket's of this process.
    {
        std::lock_guard<std::mutex> lock(fdsMutex_);
        // Removing -1 finds nothing, so a client already closed only gets -1 again.
        fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
    }
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void TcpModule::SetClock(std::function<std::int64_t()> nowUs)
{
    std::lock_guard<std::mutex> lock(clockMutex_);
    clock_ = std::move(nowUs);
}

// The function is copied under clockMutex_ and called outside it, so the lock is not held while a
// clock runs; without one the steady clock counts.
std::int64_t TcpModule::ClockUs() const
{
    std::function<std::int64_t()> clock;
    {
        std::lock_guard<std::mutex> lock(clockMutex_);
        clock = clock_;
    }
    return clock ? clock() : NowUs();
}

bool TcpModule::WaitIdle(int timeoutMs) const
{
    // Polls every 200 µs until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Unread bytes first, then the flag: the serving thread raises the flag before it reads.
        bool unread = false;
        {
            std::lock_guard<std::mutex> lock(fdsMutex_);
            for (int fd : fds_) {
                int n = 0;
                // FIONREAD gives the bytes waiting on each client socket; a failing ioctl counts
                // as nothing waiting.
                unread = unread || (::ioctl(fd, FIONREAD, &n) == 0 && n > 0);
            }
        }
        // A connection the program made that the module has not taken yet holds what the program
        // sent on it: the module has work in hand.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (listener_ >= 0) {
                pollfd p{listener_, POLLIN, 0};
                unread = unread || (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN));
            }
        }
        const std::int64_t due = pauseDueUs_;
        const bool pausing = due != 0;
        // Idle means not busy and nothing unread, where unread bytes do not count during a pause
        // until its due time on the module clock; e.g. a request sent during a 160 ms twice-pause
        // leaves the module idle until those 160 ms have passed.
        if ((!unread || pausing) && !busy_ && !(pausing && ClockUs() >= due))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Sends all bytes, retrying after EINTR and waiting up to 100 ms per round for room after EAGAIN;
// any other error or a zero send returns false, possibly after part was sent. MSG_NOSIGNAL turns a
// closed peer into an error instead of SIGPIPE.
bool TcpModule::SendTo(int fd, const Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            traffic_.AddSent(static_cast<std::size_t>(w));
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return false;
    }
    return true;
}

// Answers one frame; the client is closed by the caller when its fd was set to -1 here.
void TcpModule::Handle(Client& client, const Bytes& bytes)
{
    // Every frame handed here is recorded, including those then ignored.
    traffic_.Add(Frame{NowUs(), 0, bytes});
    // A boot-loader request is answered only when complete with a valid CRC; its hang-up closes
    // the connection without a reply.
    if (WifiBootLoader::LooksLikeRequest(bytes) && bytes.size() == WifiBootLoader::RequestSize(bytes) && CrcOk(bytes)) {
        bool hangup = false;
        Bytes reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            reply = bootLoader_.Answer(bytes, hangup);
        }
        if (hangup) {
            CloseClient(client.fd);
        } else if (!reply.empty()) {
            SendTo(client.fd, reply);
        }
        return;
    }
    const bool stx = IsStxRequest(bytes);
    // A non-STX frame shorter than 4 bytes, with a bad CRC or for another slave id gets no answer.
    if (!stx && (bytes.size() < 4 || !CrcOk(bytes) || bytes[0] != id_))
        return;

    Bytes reply;
    std::optional<Fault> fault;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stx) {
            // The module passes an STX request through to its inverter as it stands.
            reply = StxAnswer(id_, inverter_.Talvera(), bytes);
            if (reply.empty())
                return;
            // An STX fault is taken without the request, and spoils the passed-through answer.
            fault = TakeFault(faults_);
            if (fault && fault->kind == FaultKind::Silence)
                return;
            if (fault)
                SpoilReply(reply, *fault);
        } else {
            fault = TakeFault(faults_, bytes);
            reply = AnswerUnderFault(inverter_, bytes, fault);
        }
        // A late answer on TCP becomes a delay of linkWaitMs_ plus param (100 when negative), e.g.
        // 2000 and -1 give 2100 ms.
        if (fault && fault->kind == FaultKind::Late) {
            fault->kind = FaultKind::Delay;
            fault->param = linkWaitMs_ + (fault->param < 0 ? 100 : fault->param);
        }
    }
    // Babble lasts param ms (3000 when negative); Babble() sends the noise on each serving round
    // until then.
    if (fault && fault->kind == FaultKind::Babble) {
        // Noise without pause on this connection in place of the reply.
        client.babbleUntilMs = NowMs() + (fault->param < 0 ? 3000 : fault->param);
        return;
    }
    // A hang-up closes only this connection; a param of 0 or more also closes the listener,
    // reopened by Serve that many ms later.
    if (fault && fault->kind == FaultKind::Hangup) {
        CloseClient(client.fd);
        if (fault->param >= 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            CloseListener();
            listenAgainAtMs_ = NowMs() + fault->param;
        }
        return;
    }
    if (fault && fault->kind == FaultKind::Flood) {
        // Noise in place of the reply, as much of it as the connection takes at once (at most
        // param bytes, default 10000): it lies there unread when the program makes its next
        // request, and nothing more follows.
        const int want = fault->param < 0 ? 10000 : fault->param;
        // SO_SNDBUF is asked for the same size, which the kernel may adjust, and the noise goes
        // out in nonblocking sends until one fails.
        const int room = want;
        ::setsockopt(client.fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        const Bytes noise(static_cast<std::size_t>(want), 0x55);
        std::size_t done = 0;
        while (done < noise.size()) {
            const ssize_t w = ::send(client.fd, noise.data() + done, noise.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            done += static_cast<std::size_t>(w);
            traffic_.AddSent(static_cast<std::size_t>(w));
        }
        return;
    }
    if (fault && (fault->kind == FaultKind::Repeat || fault->kind == FaultKind::Twice)) {
        // Sent once more later, as a module that retries what it takes for a lost answer; it
        // answers the requests that come meanwhile. Twice: the answer itself after as long.
        const bool twice = fault->kind == FaultKind::Twice;
        // Defaults are 1500 ms for repeat and 160 for twice; twice waits that long before the
        // first send, and both queue the copy that long after the send, to the asking connection's
        // number.
        const int ms = fault->param < 0 ? (twice ? 160 : 1500) : fault->param;
        if (twice && !PauseMs(ms))
            return;
        const bool sent = SendTo(ReplyFd(client.fd), reply);
        // The glitch byte follows the answer at its own delay.
        QueueGlitch(ReplyFd(client.fd));
        copies_.push_back({ClockUs() + 1000LL * ms, client.fd, reply});
        bool oneShot;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            oneShot = oneShot_;
        }
        // One-shot closes the asking connection once an answer went out, which with a bridge may
        // not be the connection that got it.
        if (oneShot && sent && client.fd >= 0)
            CloseClient(client.fd);
        return;
    }
    // A split reply goes out as two TCP segments (no coalescing on the module's side).
    bool answered = false;
    // The send callback marks the request answered when any send succeeds and queues a glitch
    // after each; the pause callback waits through PauseMs, so copies still go out meanwhile.
    DeliverReply(reply, fault,
                 [&](const Bytes& b) {
                     answered = SendTo(ReplyFd(client.fd), b) || answered;
                     QueueGlitch(ReplyFd(client.fd));
                 },
                 [this](int ms) { return PauseMs(ms); });
    bool oneShot;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        oneShot = oneShot_;
    }
    if (oneShot && answered && client.fd >= 0)
        CloseClient(client.fd);
}

void TcpModule::WithBootLoader(const std::function<void(WifiBootLoader&)>& f)
{
    std::lock_guard<std::mutex> lock(mutex_);
    f(bootLoader_);
}

void TcpModule::QueueGlitch(int fd)
{
    // glitch_ below 0 means no glitch.
    const int byte = glitch_;
    if (byte < 0 || fd < 0)
        return;
    // A linear congruential step gives each glitch byte a delay from 2000 to 5000 µs, e.g.
    // (glitchDraw_ >> 8) % 3001 of 1000 gives 3000 µs, so it arrives apart from the answer.
    glitchDraw_ = glitchDraw_ * 1103515245u + 12345u;
    const std::int64_t us = 2000 + static_cast<std::int64_t>((glitchDraw_ >> 8) % 3001u);
    copies_.push_back({ClockUs() + us, fd, Bytes{static_cast<std::uint8_t>(byte)}});
}

int TcpModule::SendDueCopies()
{
    // -1 means nothing queued, 1 that entries still wait after this call; callers test only > 0.
    if (copies_.empty())
        return -1;
    const std::int64_t now = ClockUs();
    std::vector<int> glitchTo;
    for (auto it = copies_.begin(); it != copies_.end();) {
        if (it->dueUs > now) {
            ++it;
            continue;
        }
        // To the connection that asked while it is open (a bridge: the newest one).
        bool open = false;
        for (const auto& c : clients_)
            open = open || (c.fd >= 0 && c.fd == it->fd);
        const int fd = ReplyFd(it->fd);
        // A copy goes out when its connection is still among clients_ or a bridge points
        // elsewhere; otherwise it is dropped with the entry.
        const bool sent = open || fd != it->fd;
        if (sent)
            SendTo(fd, it->bytes);
        // A copy of an answer gets the line's glitch too (queued once the loop is done).
        if (sent && it->bytes.size() > 1)
            glitchTo.push_back(fd);
        it = copies_.erase(it);
    }
    for (int fd : glitchTo)
        QueueGlitch(fd);
    return copies_.empty() ? -1 : 1;
}

void TcpModule::Serve()
{
    std::uint8_t chunk[4096];
    for (;;) {
        std::vector<pollfd> fds;
        int listener;
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (serving_.Stopping())
                return;
            // Reopening uses the real clock; a failed reopen leaves the listener closed with no
            // further attempt.
            if (listener_ < 0 && listenAgainAtMs_ >= 0 && NowMs() >= listenAgainAtMs_) {
                listenAgainAtMs_ = -1;
                OpenListener(nullptr);
            }
            listener = listener_;
            // The flag from DropConnections: all clients are closed and the count reset on this
            // round.
            if (dropAll_) {
                dropAll_ = false;
                for (auto& c : clients_)
                    CloseClient(c.fd);
                clients_.clear();
                open_ = 0;
                cv_.notify_all();
            }
            // While refused, poll wakes no later than the reopen time, and at least 1 ms ahead.
            if (listener_ < 0 && listenAgainAtMs_ >= 0)
                timeout = static_cast<int>(std::max<std::int64_t>(1, listenAgainAtMs_ - NowMs()));
            if (quiet_) {
                quiet_ = false;
                copies_.clear();
                for (auto& c : clients_)
                    c.babbleUntilMs = 0;
            }
            // A stray goes to every open client, and the round is counted whether or not any was
            // open.
            if (!stray_.empty()) {
                for (auto& c : clients_)
                    if (c.fd >= 0)
                        SendTo(c.fd, stray_);
                stray_.clear();
                ++straysSent_;
                cv_.notify_all();
            }
        }
        bool babbling = false;
        for (const auto& c : clients_)
            babbling = babbling || c.babbleUntilMs != 0;
        // SendDueCopies runs every round; with babble or copies still waiting, poll returns within
        // 1 ms.
        if (babbling || SendDueCopies() > 0)
            timeout = 1;
        // Poll set: the wake descriptor at 0, the listener at 1 when open, then one entry per
        // client in clients_ order; fds_ is rebuilt to the same clients for WaitIdle.
        fds.push_back({serving_.WakeFd(), POLLIN, 0});
        if (listener >= 0)
            fds.push_back({listener, POLLIN, 0});
        bool anyPending = false;
        {
            std::lock_guard<std::mutex> lock(fdsMutex_);
            fds_.clear();
            for (auto& c : clients_) {
                fds.push_back({c.fd, POLLIN, 0});
                fds_.push_back(c.fd);
                anyPending = anyPending || !c.pending.empty();
            }
        }
        // busy_ tracks whether any client holds bytes not yet handled.
        busy_ = anyPending;
        // A frame ends at the first silence of a few milliseconds after its last byte.
        if (anyPending && (timeout < 0 || timeout > 5))
            timeout = 5;
        const int r = ::poll(fds.data(), fds.size(), timeout);
        if (r < 0 && errno != EINTR)
            return;
        // A wake discards this round's results, so bytes ready on clients are read on the next
        // round.
        if (fds[0].revents) {
            serving_.Drain();
            continue;   // the state changed (stop, refusal): look again
        }
        // A timeout with bytes pending is the silence that ends a frame: whatever each client
        // holds is handled as one frame, even when incomplete.
        if (r == 0) {
            for (auto& c : clients_)
                if (!c.pending.empty()) {
                    Bytes frame;
                    frame.swap(c.pending);
                    Handle(c, frame);
                }
        }
        std::size_t at = 1;
        if (listener >= 0) {
            if (fds[1].revents & POLLIN) {
                // One connection is accepted per round; later ones are taken on later rounds or by
                // ReplyFd.
                const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd >= 0) {
                    const int one = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    clients_.push_back({fd, {}});
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++accepted_;
                    ++open_;
                }
            }
            at = 2;
        }
        // i + at pairs each client with its poll entry, and the bound on fds.size() keeps out a
        // client accepted above, which has no entry this round.
        for (std::size_t i = 0; i + at < fds.size() && i < clients_.size(); ++i) {
            Client& c = clients_[i];
            // POLLHUP and POLLERR also lead to recv, whose 0 or error closes the client.
            if (c.fd < 0 || !(fds[i + at].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            busy_ = true;
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                c.pending.insert(c.pending.end(), chunk, chunk + n);
                // A complete request is answered at once, without waiting for the gap: a boot-loader
                // frame by its length byte, a Modbus request of 8 bytes by its CRC.
                for (;;) {
                    // Eight bytes for a Modbus request; e.g. two valid requests arriving together
                    // in 16 bytes are answered as two frames in one read.
                    std::size_t size = 8;
                    const bool stx = c.pending.size() >= 2 && c.pending[0] == 0x02 && c.pending[1] == 0x05;
                    if (stx)
                        size = 9;
                    else if (WifiBootLoader::LooksLikeRequest(c.pending) && c.pending.size() >= 6)
                        size = WifiBootLoader::RequestSize(c.pending);
                    // Handle may close the client, which ends the scan.
                    if (c.fd < 0 || c.pending.size() < size)
                        break;
                    Bytes frame(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(size));
                    // A frame failing its check stays pending until the silence, so longer or
                    // broken requests are still handled then.
                    if (stx ? !IsStxRequest(frame) : !CrcOk(frame))
                        break;
                    c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(size));
                    Handle(c, frame);
                }
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                CloseClient(c.fd);
            }
        }
        // Connections a bridging module took while answering join the others.
        if (!takenMeanwhile_.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Bridged connections count as accepted only when they join clients_; open_ follows
            // from the size of clients_ below.
            accepted_ += static_cast<int>(takenMeanwhile_.size());
            for (auto& c : takenMeanwhile_)
                clients_.push_back(std::move(c));
            takenMeanwhile_.clear();
        }
        Babble();
        bool closed = false;
        // Closed clients (fd -1) are removed only here, after this round's poll set has been used.
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (it->fd < 0) {
                it = clients_.erase(it);
                closed = true;
            } else {
                ++it;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = static_cast<int>(clients_.size());
        }
        // Waiters on open_ or straysSent_ are woken after closes or any poll activity.
        if (closed || r > 0)
            cv_.notify_all();
    }
}

} // namespace invsim
