#include "link/Rs232.h"

#include "common/Waits.h"
#include "link/CommLog.h"
#include "link/Crc.h"
#include "link/LinkHost.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t SpeedOf(int baud)
{
    switch (baud) {
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    default: return B0;
    }
}

// Raw 8N1 at the given rate, no flow control, reads that never block.
bool ApplyLine(int fd, int baud)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = SpeedOf(baud);
    if (speed == B0 || cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)
        return false;
    int set = 0;
    do
        set = tcsetattr(fd, TCSANOW, &tio);
    while (set != 0 && errno == EINTR);
    return set == 0;
}

} // namespace

int BaudOfCode(int code)
{
    return (code >= 0 && code <= 3) ? 4800 << code : 0;
}

int CodeOfBaud(int baud)
{
    for (int code = 0; code <= 3; ++code)
        if (BaudOfCode(code) == baud)
            return code;
    return -1;
}

Tcomm::~Tcomm()
{
    if (ComHandle >= 0)
        ::close(ComHandle);
}

LinkHost& Tcomm::Host()
{
    return host_ ? *host_ : DefaultLinkHost();
}

int Tcomm::Open(const QString& name)
{
    if (ComHandle >= 0)
        Close();
    const QByteArray path = name.toLocal8Bit();
    // A signal that arrives meanwhile (a timer of the process) is no reason to lose the port.
    int fd = -1;
    do
        fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    int locked = 0;
    if (fd >= 0) {
        do
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        while (locked != 0 && errno == EINTR);
    }
    // No sharing: a port that another program (or another of our handles) holds does not open.
    if (fd >= 0 && locked != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        Host().ShowMessage(Host().Tr(QStringLiteral("COM Can't Open")));
        return 1;
    }
    // A path that opens but is no serial port (a regular file, /dev/null) is no link either.
    if (!ApplyLine(fd, 4800)) {
        ::close(fd);
        Host().ShowMessage(Host().Tr(QStringLiteral("COM Can't Open")));
        return 1;
    }
    ComHandle = fd;
    BaudRate = 4800;
    staged_.clear();
    // Another port, or the same one taken anew: what its adapter does is learned again.
    echoLine_ = EchoLine::Unknown;
    ownCopy_.clear();
    doubtfulCopy_ = 0;
    tcflush(fd, TCIOFLUSH);
    int lines = TIOCM_DTR;
    ioctl(fd, TIOCMBIC, &lines);   // a pseudo-terminal has no modem lines: the failure is harmless
    lines = TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);
    return 0;
}

int Tcomm::SetBaud(std::uint8_t code)
{
    if (code > 3)
        return 1;
    BaudRate = BaudOfCode(code);
    if (ComHandle < 0)
        return 1;
    return ApplyLine(ComHandle, BaudRate) ? 0 : 1;
}

int Tcomm::Close()
{
    if (ComHandle >= 0) {
        tcflush(ComHandle, TCIFLUSH);
        ::close(ComHandle);
        ComHandle = -1;
    }
    staged_.clear();
    ownCopy_.clear();
    doubtfulCopy_ = 0;
    return 0;
}

int Tcomm::WriteTx(int n)
{
    return Write(TxBuffer, n < 0 ? 0 : (n > kTxBufferSize ? kTxBufferSize : n));
}

int Tcomm::WriteText()
{
    return Write(reinterpret_cast<const std::uint8_t*>(TxText.data()), static_cast<int>(TxText.size()));
}

int Tcomm::Write(const std::uint8_t* bytes, int n)
{
    if (ComHandle < 0)
        return 1;
    // What came before the bytes go out is ahead of any copy of them an adapter sends back (a
    // boot loader's request that waits to be read while the blocks go out): staged now, so that
    // the copy is looked for behind it.
    int waiting = 0;
    QueryQueue(waiting);
    writtenAt_ = staged_.size();
    // The write may take 10 ms per byte, as the line needs at its slowest.
    int budgetMs = 10 * n + 10;
    int done = 0;
    while (done < n) {
        const ssize_t w = ::write(ComHandle, bytes + done, static_cast<size_t>(n - done));
        if (w > 0) {
            done += static_cast<int>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && budgetMs > 0) {
            pollfd p{ComHandle, POLLOUT, 0};
            const int step = budgetMs < 10 ? budgetMs : 10;
            ::poll(&p, 1, step);
            budgetMs -= step;
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL))
                return 1;
            continue;
        }
        return 1;
    }
    return 0;
}

int Tcomm::QueryQueue(int& count)
{
    count = static_cast<int>(staged_.size());
    if (ComHandle < 0)
        return 1;
    pollfd p{ComHandle, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0 && errno != EINTR)
        return 1;
    if (p.revents & (POLLERR | POLLNVAL))
        return 1;
    const bool hungUp = (p.revents & POLLHUP) != 0;
    // The terminal layer hands over at most a few kilobytes at a time; when a read finds its
    // buffer full, give it a moment to refill so that a flood is seen as the flood it is.
    std::uint8_t chunk[4096];
    int roundBytes = 0;
    while (staged_.size() < static_cast<size_t>(kRxOversize)) {
        const ssize_t r = ::read(ComHandle, chunk, sizeof chunk);
        if (r > 0) {
            staged_.insert(staged_.end(), chunk, chunk + r);
            roundBytes += static_cast<int>(r);
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        // A raw line without a minimum count reads 0 when nothing is waiting.
        if (r == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            if (roundBytes >= static_cast<int>(sizeof chunk) / 2) {
                roundBytes = 0;
                pollfd again{ComHandle, POLLIN, 0};
                if (::poll(&again, 1, 2) > 0 && (again.revents & POLLIN))
                    continue;
            }
            break;
        }
        count = static_cast<int>(staged_.size());
        return 1;   // an I/O error
    }
    const int held = SetEchoAside();
    count = static_cast<int>(staged_.size()) - held;
    // The other end of the line is gone (a pseudo-terminal's master closed, an adapter pulled).
    return hungUp ? 1 : 0;
}

void Tcomm::Purge()
{
    staged_.clear();
    ownCopy_.clear();
    doubtfulCopy_ = 0;
    if (ComHandle >= 0)
        tcflush(ComHandle, TCIFLUSH);
}

int Tcomm::TakeWaiting(int count)
{
    RxCount = count;
    if (count == 0)
        return 0;
    if (count < kRxOversize) {
        std::memcpy(RxBuffer, staged_.data(), static_cast<size_t>(count));
        RxBuffer[count] = 0;
        staged_.erase(staged_.begin(), staged_.begin() + count);
        ownCopyAt_ -= std::min(ownCopyAt_, static_cast<std::size_t>(count));
        return 0;
    }
    Host().ShowMessage(Host().Tr(QStringLiteral("Rx Size > Buffer %1")).arg(static_cast<unsigned long>(count)));
    Purge();
    RxBuffer[0] = 0;
    RxCount = 0;
    return 1;
}

int Tcomm::StartRead(int& count)
{
    RxCount = 0;
    count = 0;
    if (ComHandle < 0)
        return 1;
    std::memset(RxBuffer, 0, sizeof RxBuffer);
    return QueryQueue(count);
}

int Tcomm::ReadAvailable()
{
    int count = 0;
    if (StartRead(count) != 0)
        return 1;
    return TakeWaiting(count);
}

int Tcomm::AheadOf(int lead) const
{
    if (lead < 0)
        return 0;
    const std::size_t n = std::min<std::size_t>(staged_.size(), 4);
    for (std::size_t i = 0; i < n; ++i)
        if (staged_[i] == lead)
            return static_cast<int>(i);
    return 0;
}

std::vector<std::uint8_t> Tcomm::PeekWaiting()
{
    int count = 0;
    if (QueryQueue(count) != 0 || count <= 0)
        return {};
    return std::vector<std::uint8_t>(staged_.begin(), staged_.begin() + count);
}

void Tcomm::DropWaiting(int n)
{
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, n)), staged_.size());
    staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(k));
    ownCopyAt_ -= std::min(ownCopyAt_, k);
}

int Tcomm::ReadExpected(int expected, int lead)
{
    int count = 0;
    if (StartRead(count) != 0)
        return 1;
    const int polls = expected < 10 ? 4 : (expected <= 20 ? 6 : 10);
    int fiveBytePolls = 0;
    for (int i = 0; i < polls; ++i) {
        DelayPumped(40);
        if (QueryQueue(count) != 0)
            return 1;
        const int ahead = count > 0 ? AheadOf(lead) : 0;
        if (count - ahead >= expected)
            break;
        // Two polls that found exactly five bytes: an exception reply, nothing more is coming. So
        // too for a whole exception from the device with line noise behind it.
        const bool exception = count - ahead == 5
                               || (lead >= 0 && count - ahead > 5 && staged_[ahead] == lead && (staged_[ahead + 1] & 0x80)
                                   && Crc16Modbus(staged_.data() + ahead, 3) == (staged_[ahead + 3] | staged_[ahead + 4] << 8));
        if (exception && ++fiveBytePolls == 2)
            break;
    }
    return TakeWaiting(count);
}

int Tcomm::InQueue()
{
    int count = 0;
    if (QueryQueue(count) != 0)
        return 0;
    return count;
}

void Tcomm::AwaitOwnCopy(const std::uint8_t* frame, int n)
{
    doubtfulCopy_ = 0;
    ownCopy_.clear();
    copySetAside_ = false;
    if (!frame || n <= 0 || ComHandle < 0)
        return;
    ownCopyAt_ = std::min(writtenAt_, staged_.size());
    ownCopy_.assign(frame, frame + n);
    // A single write to an inverter is answered by a copy of itself; a broadcast is answered by
    // nobody, and every other request's answer differs from it.
    copyIsAnswer_ = n == 8 && frame[0] != 0 && (frame[1] == 5 || frame[1] == 6);
}

int Tcomm::SetEchoAside()
{
    if (ownCopy_.empty() || staged_.size() <= ownCopyAt_)
        return 0;
    const auto at = staged_.begin() + static_cast<std::ptrdiff_t>(ownCopyAt_);
    const std::size_t n = std::min(staged_.size() - ownCopyAt_, ownCopy_.size());
    if (!std::equal(ownCopy_.begin(), ownCopy_.begin() + static_cast<std::ptrdiff_t>(n), at)) {
        // Something else comes first: no echo of this request. One whose copy could not be its
        // answer, answered without a copy ahead, shows a line that does not echo.
        if (echoLine_ == EchoLine::Unknown && !copyIsAnswer_)
            echoLine_ = EchoLine::Quiet;
        ownCopy_.clear();
        return 0;
    }
    if (n < ownCopy_.size())
        return static_cast<int>(n);   // the start of a copy: the rest decides
    const int length = static_cast<int>(ownCopy_.size());
    ownCopy_.clear();
    if (echoLine_ != EchoLine::Echoes) {
        if (copyIsAnswer_) {
            // A write's copy is its answer on a line that does not echo; on one not known yet,
            // what follows it decides (the caller's).
            if (echoLine_ == EchoLine::Unknown && ownCopyAt_ == 0)
                doubtfulCopy_ = length;
            return 0;
        }
        LearnEchoes();
    }
    staged_.erase(at, at + length);
    copySetAside_ = true;
    return 0;
}

void Tcomm::LearnEchoes()
{
    if (echoLine_ == EchoLine::Echoes)
        return;
    echoLine_ = EchoLine::Echoes;
    // Said whole in the log; status panel 4 keeps the port's state ("COM Open"), which is too
    // narrow for it.
    const QString text = Host().Tr(QStringLiteral("the RS-485 adapter echoes what is sent: its echo is skipped"));
    if (LogPane* pane = Host().EventLog())
        AppendLogLine(*pane, text);
}

int Tcomm::TakeDoubtfulCopy()
{
    const int n = doubtfulCopy_;
    doubtfulCopy_ = 0;
    return n;
}
