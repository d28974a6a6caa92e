#include "link/Mysock.h"

#include "common/Waits.h"
#include "link/CommLog.h"
#include "link/LinkHost.h"
#include "link/Modbus.h"
#include "vcl/Services.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kDefaultWifiHost = "10.10.100.254";
constexpr const char* kDefaultWifiPort = "5001";
constexpr int kReceiveSeconds = 6;
// The longest stretch a socket wait goes without letting the window handle its events.
constexpr std::int64_t kPumpSliceMs = 50;

// Tests run the kit's clock faster; the socket waits follow the same scale.
double ClockScale()
{
    if (auto* scaled = dynamic_cast<vcl::ScaledTimeService*>(&vcl::Time()))
        return scaled->factor();
    return 1.0;
}

std::int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool NumericPort(const std::string& port)
{
    if (port.empty() || port.size() > 5)
        return false;
    for (char c : port)
        if (c < '0' || c > '9')
            return false;
    const long n = std::strtol(port.c_str(), nullptr, 10);
    return n >= 1 && n <= 65535;
}

} // namespace

bool PlausibleHostName(const std::string& host)
{
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

void WifiAddress(std::string& host, std::string& port)
{
    const QByteArray value = qgetenv("SUNVANE_WIFI_ADDRESS").trimmed();
    if (value.isEmpty()) {
        host = kDefaultWifiHost;
        port = kDefaultWifiPort;
        return;
    }
    const std::string text = value.toStdString();
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        host = text;
        port = kDefaultWifiPort;
    } else {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
}

KivClient::KivClient()
{
    for (int& s : SocketSlots)
        s = -1;
}

KivClient::~KivClient()
{
    Cleanup();
}

int* KivClient::SocketOf(int slot)
{
    if (slot == kLinkSlot)
        return &LinkSocket;
    if (slot < 0 || slot >= kSlotCount)
        return nullptr;
    return &SocketSlots[slot];
}

const int* KivClient::SocketOf(int slot) const
{
    return const_cast<KivClient*>(this)->SocketOf(slot);
}

void KivClient::PumpOnce()
{
    (host_ ? *host_ : DefaultLinkHost()).Pump();
}

int KivClient::Startup()
{
    return 0;
}

int KivClient::Cleanup()
{
    CloseSlots();
    CloseSlot(kLinkSlot);
    return 0;
}

bool KivClient::Connected(int slot) const
{
    const int* s = SocketOf(slot);
    return s && *s >= 0;
}

void KivClient::CloseSlot(int slot)
{
    int* s = SocketOf(slot);
    if (s && *s >= 0) {
        ::close(*s);
        *s = -1;
    }
}

void KivClient::PeerEnded(int slot)
{
    CloseSlot(slot);
    if (slot == kLinkSlot)
        LinkHungUp = true;
}

void KivClient::CloseSlots()
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        CloseSlot(slot);
}

int KivClient::Connect(int slot, const std::string& host, const std::string& port)
{
    int* s = SocketOf(slot);
    if (!s)
        return -1;
    CloseSlot(slot);   // a connection still held is not left open behind the new one

    addrinfo* found = nullptr;
    int rc = EAI_NONAME;
    if (PlausibleHostName(host) && NumericPort(port)) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        // An address written as numbers needs no look-up; only a name goes to the resolver.
        rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        if (rc == EAI_NONAME) {
            hints.ai_flags = AI_NUMERICSERV;
            rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        }
    }
    PumpOnce();
    if (rc != 0 || !found)
        return -1;

    const int fd = ::socket(AF_INET, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) {
        freeaddrinfo(found);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    *s = fd;
    // The connection completes (or is refused) in the background; the first send finds out.
    ::connect(fd, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);
    return 0;
}

int KivClient::Send(int slot, const std::uint8_t* bytes, int n)
{
    int* s = SocketOf(slot);
    bool ok = s && *s >= 0 && n >= 0;
    SendRefused = false;
    if (ok) {
        ssize_t w;
        do
            w = ::send(*s, bytes, static_cast<size_t>(n), MSG_NOSIGNAL);
        while (w < 0 && errno == EINTR);
        ok = w == n;
        SendRefused = w < 0 && (errno == ECONNREFUSED || errno == ECONNRESET || errno == EPIPE);
    }
    if (!ok)
        CloseSlot(slot);
    PumpOnce();
    return ok ? 0 : 1;
}

std::int64_t KivClient::DeadlineAfter(long long ms)
{
    return SteadyMs() + static_cast<std::int64_t>(static_cast<double>(ms) * ClockScale());
}

int KivClient::PollReadable(int slot, std::int64_t deadline)
{
    // On a test's quick clock the wait goes in the kit's own 10 ms steps, after each of which the
    // test may let its module answer what it was sent: a busy machine then stretches the wait
    // instead of cutting the module's reply off.
    const bool stepped = ClockScale() != 1.0;
    // There the wait is counted in the kit's steps, the program's own time, so that the module's
    // delays, which count on that time too, fall on the same side of the wait's end however
    // slowly the machine runs the steps.
    const std::int64_t steps =
        stepped ? static_cast<std::int64_t>(static_cast<double>(deadline - SteadyMs()) / (10.0 * ClockScale())) : 0;
    for (int step = 1;; ++step) {
        // Looked up afresh after every pump: a handler may have closed the link meanwhile.
        const int* s = SocketOf(slot);
        if (!s || *s < 0)
            return -1;
        const std::int64_t left = deadline - SteadyMs();
        const int slice = stepped ? 0 : static_cast<int>(std::clamp<std::int64_t>(left, 0, kPumpSliceMs));
        pollfd p{*s, POLLIN, 0};
        const int r = ::poll(&p, 1, slice);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p.revents & POLLNVAL))
            return -1;
        // A reset or closed connection is readable too: the read then tells what happened.
        if (r > 0)
            return 0;
        if (stepped ? step > steps : left <= slice)
            return 1;
        if (stepped) {
            vcl::Time().WaitTenMs();
            if (step % (kPumpSliceMs / 10) != 0)
                continue;
        }
        // A silent module must not freeze the window for the whole wait.
        PumpOnce();
    }
}

int KivClient::WaitReadable(int slot, int seconds)
{
    const int r = PollReadable(slot, DeadlineAfter(static_cast<long long>(seconds) * 1000 + 1));
    if (r == 1)
        PumpOnce();
    return r;
}

int KivClient::Receive(int slot, int seconds)
{
    std::memset(RecvBuffer, 0, sizeof RecvBuffer);
    RecvLength = 0;
    const int r = WaitReadable(slot, seconds);
    PumpOnce();
    if (r != 0) {
        CloseSlot(slot);
        return 1;
    }
    const int* s = SocketOf(slot);   // the pump may have closed the link meanwhile
    if (!s || *s < 0)
        return 0;
    ssize_t n;
    do
        n = ::recv(*s, RecvBuffer, kRecvMax, 0);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        RecvLength = static_cast<std::int32_t>(n);
    } else if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
        // The module closed or reset the connection: the next exchange connects again instead
        // of sending into a dead socket.
        PeerEnded(slot);
    }
    RecvBuffer[RecvLength] = 0;
    return 0;
}

int KivClient::ReceiveMore(int slot, std::int64_t deadline)
{
    if (RecvLength >= kRecvMax || PollReadable(slot, deadline) != 0)
        return 1;
    const int* s = SocketOf(slot);
    ssize_t n;
    do
        n = ::recv(*s, RecvBuffer + RecvLength, static_cast<size_t>(kRecvMax - RecvLength), 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
        if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            PeerEnded(slot);
        return 1;
    }
    RecvLength += static_cast<std::int32_t>(n);
    RecvBuffer[RecvLength] = 0;
    return 0;
}

bool KivClient::Drain(int slot, std::vector<std::uint8_t>* head)
{
    Drained = 0;
    if (head)
        head->clear();
    const int* s = SocketOf(slot);
    if (!s || *s < 0)
        return true;
    // A module that keeps sending would hold the window here for as long as it sends: what is
    // read is bounded by bytes and by time, and a connection that is still flooded past them is
    // given up (the next exchange makes a fresh one).
    const std::int64_t deadline = SteadyMs() + kDrainMs;
    std::uint8_t junk[512];
    int drained = 0;
    for (;;) {
        const ssize_t n = ::recv(*s, junk, sizeof junk, MSG_DONTWAIT);
        if (n > 0) {
            if (head && head->size() < kDrainHeadKept)
                head->insert(head->end(), junk, junk + std::min<std::size_t>(static_cast<std::size_t>(n), kDrainHeadKept - head->size()));
            drained += static_cast<int>(n);
            Drained = drained;
            if (drained >= kDrainMaxBytes || SteadyMs() >= deadline) {
                CloseSlot(slot);
                return false;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Closed or reset by the module while idle: start afresh rather than send into it.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            PeerEnded(slot);
        return true;
    }
}

bool KivClient::Waiting(int slot) const
{
    const int* s = SocketOf(slot);
    if (!s || *s < 0)
        return false;
    std::uint8_t byte = 0;
    ssize_t n;
    do
        n = ::recv(*s, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

int KivClient::Peek(int slot, std::uint8_t* bytes, int max) const
{
    const int* s = SocketOf(slot);
    if (!s || *s < 0 || !bytes || max <= 0)
        return 0;
    ssize_t n;
    do
        n = ::recv(*s, bytes, static_cast<std::size_t>(max), MSG_PEEK | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<int>(n) : 0;
}

// ---------------------------------------------------------------------------------------------
// One request and reply over the Wi-Fi module.

int Modbus::TransactTcp()
{
    const std::uint8_t id = RequestedDevice();
    const bool askAgain = IsRead(Com.TxBuffer, TxLength) && AsksAgain(id) && !step_[id].askedAgainInVain;
    bool sent = false;
    const int result = ExchangeTcp(id, sent);
    if (result != 0 || !sent || ReplyOk == 1 || !askAgain)
        return result;
    // A read that missed is asked again, once, on a connection in step (its fence answered): a
    // device late in a fixed rhythm is not always missed on the same reads. Until then the miss
    // stands.
    std::vector<std::uint8_t> missed(Reply, Reply + std::max(0, ReplyLength));
    const int again = ExchangeTcp(id, sent);
    if (again == 0 && sent && ReplyOk != 1)
        step_[id].askedAgainInVain = true;
    if (again == 0 && !sent)
        PutBackReply(missed);
    return again;
}

int Modbus::FenceTcp(std::uint8_t id, bool& sendFailed)
{
    const int slot = KivClient::kLinkSlot;
    sendFailed = false;
    Step& s = step_[id];
    KeepRequest keep(*this);
    // Its two fences in turn: the answer of one that a module hands to this connection late is
    // taken for that one's, not for this one's.
    const int which = s.next;
    s.next = 1 - s.next;
    BuildFenceFrame(FenceOf(id, which), id);
    ++TxCounter;
    if (Tcp.Send(slot, Com.TxBuffer, TxLength) != 0) {
        sendFailed = true;
        return 1;
    }
    LogTx();
    Sent(id, which);
    // The module is the only peer: an inverter's fence, whose counts no reader asks, is taken
    // from any address; the meter's must come from the meter.
    const bool anyAddress = id != meterId_;
    const std::int64_t deadline = KivClient::DeadlineAfter(kReceiveSeconds * 1000 + 1);
    const auto started = std::chrono::steady_clock::now();
    int scanned = 0;
    if (Tcp.Receive(slot, kReceiveSeconds) == 0) {
        while (!ScanFences(id, Tcp.RecvBuffer, Tcp.RecvLength, scanned, anyAddress)) {
            if (!Tcp.Connected(slot) || Tcp.ReceiveMore(slot, deadline) != 0)
                break;
        }
    }
    Listened(id, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count() / ClockScale()));
    if (!s.outOfStep) {
        // Whatever follows the answer was asked before it: it answers nothing of ours.
        wifiAnsweredOnConnection_ = true;
        Tcp.Drain(slot);
        return 0;
    }
    NoteFenceRefused(id, which, Tcp.RecvBuffer, Tcp.RecvLength, anyAddress);
    // Not answered in the wait: the connection is given up (the next exchange sends the other
    // fence on a new one).
    Tcp.CloseSlot(slot);
    ClearReply();
    if (Tcp.RecvLength > 0) {
        s.quiet = false;
        s.heard = true;
        ReplyLength = Tcp.RecvLength;
        std::memcpy(Reply, Tcp.RecvBuffer, static_cast<std::size_t>(ReplyLength));
        ReplyOk = 0;
        // Heard without answering its fence, again and again: the window is told.
        if (++s.unanswered >= kOutOfStepToldAfter)
            TellOutOfStep(id);
    }
    return 0;
}

void Modbus::FenceTcpForEcho(std::uint8_t id)
{
    const int slot = KivClient::kLinkSlot;
    if (!Tcp.Connected(slot)) {
        std::string host, port;
        WifiAddress(host, port);
        wifiAnsweredOnConnection_ = false;
        const int started = Tcp.Connect(slot, host, port);
        DelayPumped(50);
        if (started == -1)
            return;
    }
    bool sendFailed = false;
    FenceTcp(id, sendFailed);
    LookForLateEcho(Tcp.RecvBuffer, Tcp.RecvLength);
}

int Modbus::ExchangeTcp(std::uint8_t id, bool& sent)
{
    sent = false;
    const int slot = KivClient::kLinkSlot;
    // Bytes that came after an earlier exchange had given up belong to no request of ours; a
    // connection the module closed meanwhile is found here and made afresh.
    const bool wasOpen = Tcp.Connected(slot);
    // They came after the exchange before, which may so have taken another request's answer:
    // that one is withdrawn, and its device answers a fence before this request goes out. Line
    // noise withdraws nothing, however late it came (a byte that came after the pause's look is
    // judged here too).
    std::vector<std::uint8_t> before;
    Tcp.Drain(slot, &before);
    if (Tcp.Drained > 0) {
        if (DrainedIsNoise(before.data(), static_cast<int>(before.size())))
            DropNoise(headSent_[0], Tcp.Drained);
        else
            StrayBytesFound();
    }
    handedOver_.pending = false;
    // A module that ended the connection after answering on it does so after every answer.
    if (wasOpen && !Tcp.Connected(slot) && wifiAnsweredOnConnection_)
        wifiClosesAfterAnswer_ = true;
    std::string host, port;
    const auto connect = [&] {
        WifiAddress(host, port);
        wifiAnsweredOnConnection_ = false;
        const int started = Tcp.Connect(slot, host, port);
        DelayPumped(50);
        if (started == -1) {
            AppendCommLine(QStringLiteral("Error - Build Socket"));
            ReplyLength = 0;
            return false;
        }
        return true;
    };
    bool fresh = !Tcp.Connected(slot);
    if (fresh && !connect())
        return -1;
    ClearReply();

    // A module may hand a late reply to whichever connection is open. A device whose answer may
    // still be on its way is out of step and answers a fence first, on a remade connection too;
    // another device's late answer is told by its address (FitsRequest).
    Step& step = step_[id];

    // A module that ended the connection itself and then turns the next one away is gone (its
    // power or its server stopped): the link is lost. A module that only stays silent is not.
    bool lost = false;
    const auto sendFailed = [&] {
        AppendCommLine(QStringLiteral("Error - Send"));
        ++ConnectErrors;
        ++NoReplyCount;
        lost = Tcp.LinkHungUp && Tcp.SendRefused;
        if (fresh && !lost) {
            // Nothing took the connection: the module is off, out of reach or at another
            // address. The user is told once per open link, with the address tried.
            const QString address = QString::fromStdString(host) + QLatin1Char(':') + QString::fromStdString(port);
            Host().SetStatusPanel(4, QStringLiteral("Wi-Fi No Connection"));
            if (!unreachableSaid_) {
                unreachableSaid_ = true;
                Host().ShowMessage(Host().Tr(QStringLiteral("Wi-Fi module at %1 cannot be reached")).arg(address));
            }
        }
    };
    bool fenceFailed = false;
    bool fencedHere = false;   // a fence was answered on the connection the request goes out on
    if (step.outOfStep) {
        FenceTcp(id, fenceFailed);
        fencedHere = !fenceFailed && !step.outOfStep;
        if (fenceFailed) {
            sendFailed();
        } else if (!step.outOfStep && (!Tcp.Connected(slot) || wifiClosesAfterAnswer_)) {
            // The module ends its connection after each answer: the request goes out on a new
            // one, which nothing can be on its way to now that the fence was answered.
            Tcp.CloseSlot(slot);
            fresh = true;
            fencedHere = false;
            if (!connect())
                return -1;
        } else if (step.outOfStep) {
            // Not in step: the request is not sent, and the exchange ends as one whose reply did
            // not come (or brought nothing usable).
            if (ReplyLength > 0) {
                ++CrcErrors;
            } else {
                AppendCommLine(QStringLiteral("Error - Receive"));
                ++NoReplyCount;
            }
        }
    }
    if (fenceFailed || step.outOfStep) {
        // Nothing more on this exchange.
    } else if (++TxCounter, Tcp.Send(slot, Com.TxBuffer, TxLength) != 0) {
        sendFailed();   // nothing went out: nothing of it is on its way
    } else {
        sent = true;
        wifiAnsweredOnConnection_ = false;
        LogTx();
        const std::int64_t deadline = KivClient::DeadlineAfter(kReceiveSeconds * 1000 + 1);
        if (Tcp.Receive(slot, kReceiveSeconds) != 0) {
            AppendCommLine(QStringLiteral("Error - Receive"));
            ++NoReplyCount;
        } else {
            // A reply may come in several pieces: the rest is awaited within the same 6 s. An STX
            // reply says its length in its fourth byte.
            const bool stx = StxRequestSent();
            if ((TxLength == 8 || stx) && Tcp.RecvLength > 0) {
                for (;;) {
                    const int expected = stx ? (Tcp.RecvLength >= 4 ? StxReplyLength(Tcp.RecvBuffer, Tcp.RecvLength) : 0)
                                             : ExpectedTcpBehindNoise(Tcp.RecvBuffer, Tcp.RecvLength);
                    if ((expected != 0 && Tcp.RecvLength >= expected) || Tcp.ReceiveMore(slot, deadline) != 0)
                        break;
                }
            }
            Com.RxCount = Tcp.RecvLength;
            if (Tcp.RecvLength < 1) {
                ++NoReplyCount;
                // Ended with nothing right after its fence's answer: the module closes after each.
                if (fencedHere && !Tcp.Connected(slot))
                    wifiClosesAfterAnswer_ = true;
            } else {
                Tcp.LinkHungUp = false;
                Host().SetStatusPanel(4, QStringLiteral("Wi-Fi Open"));
                ReplyLength = Tcp.RecvLength;
                std::memcpy(Com.RxBuffer, Tcp.RecvBuffer, static_cast<size_t>(ReplyLength));
                Com.RxBuffer[ReplyLength] = 0;
                std::memcpy(Reply, Tcp.RecvBuffer, static_cast<size_t>(ReplyLength));
                LogRxHex();
                if (!stx)
                    TakeReplyOutOfNoise(id);
                ReplyOk = static_cast<std::uint8_t>(CheckReplyCrc());
                CheckReplyFits();
                if (!ReplyBringsData())
                    ++CrcErrors;
            }
        }
        // Two replies in one wait, a spoilt one or none: its answer may still come, on this
        // connection or (from a module that hands it on) the next.
        Sent(id);
        if (ReplyOk == 1) {
            AnsweredInTime(id);
            wifiAnsweredOnConnection_ = true;
        } else {
            OutOfStepAfterMiss(id);
            tcpMissedSeq_ = seq_;
        }
    }
    Host().SetStatusPanel(3, QString::number(TxCounter));
    Host().SetStatusPanel(5, QStringLiteral("NoCon/NoRx/Error:%1/%2/%3").arg(ConnectErrors).arg(NoReplyCount).arg(CrcErrors));
    return lost ? 1 : 0;
}
