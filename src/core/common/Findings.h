#pragma once

#include <QString>

#include <vector>

namespace bl {

// One problem that `check` (or a tool built on it) found, with where it was found.
struct Finding {
    enum class Severity { Error, Warning };
    QString file;
    int line = 0;  // 0: the file as a whole
    Severity severity = Severity::Error;
    QString message;

    // "FILE:LINE: error: message", the form that editors and CI read.
    QString Text() const;
};

class Findings {
  public:
    void Error(const QString& file, int line, const QString& message);
    void Warning(const QString& file, int line, const QString& message);
    // Another's findings after these, in their order.
    void Append(const Findings& other);

    const std::vector<Finding>& all() const { return all_; }
    int errors() const;
    int warnings() const;
    // The findings as one JSON document: {"findings": [...], "errors": N, "warnings": N}.
    QByteArray Json(const QString& script) const;

  private:
    std::vector<Finding> all_;
};

}  // namespace bl
