// Tcomm: the program's serial port (RS-485 adapters and the radio adapter) on POSIX termios.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class LinkHost;

class Tcomm {
public:
    static constexpr int kRxBufferSize = 8192;
    static constexpr int kTxBufferSize = 512;
    // A reception of this many bytes or more does not fit the receive buffer.
    static constexpr int kRxOversize = 8191;

    Tcomm() = default;
    ~Tcomm();
    // One port, one owner: a user that needs the open port (the firmware engine) takes a reference.
    Tcomm(const Tcomm&) = delete;
    Tcomm& operator=(const Tcomm&) = delete;

    int ComHandle = -1;                    // file descriptor of the open port; -1 when closed
    std::uint8_t RxBuffer[kRxBufferSize]{}; // cleared before every read, NUL after the bytes read
    std::uint8_t TxBuffer[kTxBufferSize]{}; // the link object builds its request frames here
    std::string TxText;                     // command text for the radio adapter
    int RxCount = 0;                        // bytes received by the last read
    int BaudRate = 0;                       // current bit rate

    // Where messages go ("COM Can't Open", "Rx Size > Buffer n"); the default host when unset.
    void SetHost(LinkHost* host) { host_ = host; }

    bool IsOpen() const { return ComHandle >= 0; }
    // Opens the port by its device path, exclusively, raw 8N1 at 4800 bit/s, queues purged,
    // DTR and RTS cleared. 0 opened; 1 failed ("COM Can't Open" when the device cannot be opened).
    int Open(const QString& name);
    // BaudRate := 4800 << code (code 0 to 3) and applies it with 8N1. 0 applied, 1 not.
    int SetBaud(std::uint8_t code);
    // Discards what is waiting and closes the port. Returns 0.
    int Close();
    // Writes the first n bytes of TxBuffer. 0 written, 1 failed or port closed.
    int WriteTx(int n);
    // Writes n bytes of the given buffer. 0 / 1.
    int Write(const std::uint8_t* bytes, int n);
    // Writes TxText, one byte per character. 0 / 1.
    int WriteText();
    // Reads every byte waiting into RxBuffer (RxCount). 0 read (perhaps nothing); 1 on a failed
    // port, a vanished peer or a reception of 8191 bytes or more (discarded, with a message).
    int ReadAvailable();
    // Polls the receive queue every 40 ms (pumped) for up to 4, 6 or 10 polls (expected below 10,
    // 10 to 20, above 20 bytes) until the expected count is there or two polls saw exactly the
    // 5 bytes of an exception reply, then reads as ReadAvailable does. 0 / 1.
    // With lead (a slave address), bytes ahead of its first appearance among the first four
    // (line noise ahead of the reply) do not count toward the expected count, and an exception
    // reply from it, whole, ends the wait as five bytes do (line noise may follow it).
    int ReadExpected(int expected, int lead = -1);
    // Number of bytes waiting (0 when the port is closed or failed).
    int InQueue();
    // Throws away every byte received and not yet read.
    void DiscardInput() { Purge(); }
    // The bytes waiting, left where they are (empty when the port is closed or failed).
    std::vector<std::uint8_t> PeekWaiting();
    // Throws away the first n bytes waiting.
    void DropWaiting(int n);

    // ---- An RS-485 adapter that echoes what is sent ----
    // An adapter whose receiver is not gated while it sends returns every request at once,
    // ahead of the answer. Whether this line does so: not known yet, it echoes, or a request
    // whose copy could not be its answer was answered without a copy ahead.
    enum class EchoLine { Unknown, Echoes, Quiet };
    EchoLine Echo() const { return echoLine_; }
    // Called right after a request was written on the RS-485 line: a copy of it may come at the
    // head of its wait (after whatever came before it went out). On a line known to echo the copy is set aside before the answer is looked
    // at. A request whose copy cannot be its answer (anything but a single write, function 5 or
    // 6, whose answer is a copy of itself) that comes back whole shows the line to echo; that
    // is said once (in the log). A write's exact copy on a line not known to
    // echo is left where it is, and DoubtfulCopy() says so.
    void AwaitOwnCopy(const std::uint8_t* frame, int n);
    // The line echoes (what followed a write's exact copy showed it): said as when a request's
    // copy shows it.
    void LearnEchoes();
    // Bytes at the head of what the last read took that are an exact copy of a write, on a line
    // not known to echo (0: none); cleared by the call.
    int TakeDoubtfulCopy();
    // Whether the copy of the request written last was set aside as the adapter's echo.
    bool CopySetAside() const { return copySetAside_; }
    // A write's copy came alone and nothing followed it within a wait: the line is taken not to
    // echo (later writes pay no more for the doubt) until a request's copy shows otherwise.
    void TakeAsQuiet()
    {
        if (echoLine_ == EchoLine::Unknown)
            echoLine_ = EchoLine::Quiet;
    }
    // What a reopen of the same port keeps: the line stays what it was found to be.
    void KeepEcho(EchoLine line) { echoLine_ = line; }

private:
    LinkHost& Host();
    // Moves what the driver holds into the staging area; count := bytes waiting. 0 / 1.
    int QueryQueue(int& count);
    // The start of both reads: RxCount := 0, RxBuffer cleared, the queue queried. 0 / 1 (port
    // closed or failed).
    int StartRead(int& count);
    // Takes the count bytes waiting into RxBuffer. 0 / 1 (oversize).
    int TakeWaiting(int count);
    void Purge();
    // Sets the copy of the request written last aside from the staged bytes (where it begins:
    // after what came before the request went out), as the line's echo is known; the bytes that
    // may still be its copy (the start of one, at the end) are held back: returns how many.
    int SetEchoAside();
    // Staged bytes ahead of the first byte lead among the first four (0 when lead is not there).
    int AheadOf(int lead) const;

    LinkHost* host_ = nullptr;
    std::vector<std::uint8_t> staged_;
    EchoLine echoLine_ = EchoLine::Unknown;
    std::vector<std::uint8_t> ownCopy_;   // the request written last, while its copy may come
    std::size_t ownCopyAt_ = 0;           // where in the staged bytes its copy would begin
    std::size_t writtenAt_ = 0;           // the staged bytes when the last write began
    bool copyIsAnswer_ = false;           // it is a write, answered by a copy of itself
    bool copySetAside_ = false;           // its copy came and was set aside
    int doubtfulCopy_ = 0;
};

// Bit rate of a rate code: 4800 << code (code 0 to 3).
int BaudOfCode(int code);
// The rate code of a bit rate, or -1 when it is none of 4800, 9600, 19200, 38400.
int CodeOfBaud(int baud);
