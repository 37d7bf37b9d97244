#pragma once

#include "core/serve/HttpService.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace bl {

// The JSON of the study server's answers and refusals, and the fields of its requests.

inline HttpResponse JsonAnswer(int status, const QJsonObject& object) {
    HttpResponse response;
    response.status = status;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    return response;
}

// A refusal: {"error": "why"} under its status.
inline HttpResponse Refusal(int status, const QString& why) {
    return JsonAnswer(status, {{QStringLiteral("error"), why}});
}

// The request's body as a JSON object, or nullopt with `refusal` saying why it is none.
inline std::optional<QJsonObject> BodyOf(const HttpRequest& request, HttpResponse* refusal) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(request.body), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *refusal = Refusal(400, error.error != QJsonParseError::NoError
                                    ? QStringLiteral("the body is no JSON: %1 at byte %2")
                                          .arg(error.errorString())
                                          .arg(error.offset)
                                    : QStringLiteral("the body is no JSON object"));
        return std::nullopt;
    }
    return document.object();
}

// A whole number field from 1, or nullopt.
inline std::optional<long long> CountOf(const QJsonObject& body, const char* key) {
    const QJsonValue value = body.value(QLatin1String(key));
    const double number = value.toDouble();
    if (!value.isDouble() || number < 1 || number > 1e12 ||
        number != static_cast<double>(static_cast<long long>(number))) {
        return std::nullopt;
    }
    return static_cast<long long>(number);
}

// ?trial=N of the request, or nullopt.
inline std::optional<int> TrialOfQuery(const HttpRequest& request) {
    for (const auto& [name, value] : QueryParameters(request.query)) {
        if (name == "trial") {
            bool ok = false;
            const int trial = QString::fromStdString(value).toInt(&ok);
            return ok ? std::optional<int>(trial) : std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace bl
