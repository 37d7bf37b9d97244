#pragma once

#include <string>
#include <string_view>

namespace bl {

// The port through which a trial hands its log away, line by line: the host keeps each line
// (on the desktop a file written line by line, CR LF after each; in a browser the page's
// data) and closes the log when the trial is done. A line is UTF-8 without its line end.
class LogSink {
  public:
    virtual ~LogSink() = default;

    // The log comes into being: the hosted trial calls it before the first line (an active
    // trial's as its header is written, after its first picture was shown; a passive trial's
    // at Start, before its replay is read). A sink that makes a file makes it here.
    virtual void Open() {}
    // Appends one whole line; throws a RuntimeError when it cannot be kept.
    virtual void AppendLine(std::string_view line) = 0;
    // The trial wrote its last line.
    virtual void Close() = 0;
};

// A sink that keeps the lines in memory, each followed by CR LF as a log file holds them: for
// a trial whose log is read back at once (a simulation's reference run, the browser's page).
class MemoryLogSink : public LogSink {
  public:
    void AppendLine(std::string_view line) override {
        text_.append(line);
        text_ += "\r\n";
        ++lines_;
    }
    void Close() override { closed_ = true; }

    const std::string& text() const { return text_; }
    int linesWritten() const { return lines_; }
    bool closed() const { return closed_; }

  private:
    std::string text_;
    int lines_ = 0;
    bool closed_ = false;
};

}  // namespace bl
