/*
 * Gathers findings in one list, in the order they are reported, and renders them as text or JSON.
 * The counts are worked out from that list on each call, so they always agree with it.
 */
#include "core/common/Findings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace bl {

QString Finding::Text() const {
    const QString where =
        line > 0 ? QStringLiteral("%1:%2").arg(file, QString::number(line)) : file;
    // One call fills all three places at once, so a "%1" inside a file name or message stays as it
    // is.
    return QStringLiteral("%1: %2: %3")
        .arg(where,
             severity == Severity::Error ? QStringLiteral("error") : QStringLiteral("warning"),
             message);
}

void Findings::Error(const QString& file, int line, const QString& message) {
    all_.push_back({file, line, Finding::Severity::Error, message});
}

void Findings::Append(const Findings& other) {
    all_.insert(all_.end(), other.all_.begin(), other.all_.end());
}

void Findings::Warning(const QString& file, int line, const QString& message) {
    all_.push_back({file, line, Finding::Severity::Warning, message});
}

int Findings::errors() const {
    return static_cast<int>(std::count_if(all_.begin(), all_.end(), [](const Finding& f) {
        return f.severity == Finding::Severity::Error;
    }));
}

int Findings::warnings() const {
    // Severity has just two values, so what is no error is a warning: 5 findings with 2 errors
    // give 3.
    return static_cast<int>(all_.size()) - errors();
}

QByteArray Findings::Json(const QString& script) const {
    QJsonArray list;
    for (const Finding& f : all_) {
        list.append(QJsonObject{
            {QStringLiteral("file"), f.file},
            {QStringLiteral("line"), f.line},
            {QStringLiteral("severity"), f.severity == Finding::Severity::Error
                                             ? QStringLiteral("error")
                                             : QStringLiteral("warning")},
            {QStringLiteral("message"), f.message},
        });
    }
    // QJsonObject keeps its keys sorted, so the text begins with "errors", whatever the order
    // here.
    const QJsonObject document{{QStringLiteral("script"), script},
                               {QStringLiteral("findings"), list},
                               {QStringLiteral("errors"), errors()},
                               {QStringLiteral("warnings"), warnings()}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

}  // namespace bl
