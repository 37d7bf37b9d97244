#pragma once

// The study page's schemas (web/schema/*.schema.json) for tests: a JSON value held to one of
// them. What the schemas use of JSON Schema is checked, no more: $ref to a definition of the
// same file, type (one or a list), enum, minimum, required, properties, additionalProperties
// false and items; any other keyword (description, x-from) is ignored.

#include "FileSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cmath>

namespace bl::test {

#ifndef BL_SCHEMA_DIR
#error "BL_SCHEMA_DIR names web/schema"
#endif

inline QJsonObject PageSchema(const char* name) {
    return QJsonDocument::fromJson(
               ReadFile(QStringLiteral(BL_SCHEMA_DIR "/") + QLatin1String(name)))
        .object();
}

// The schema's definition `name` ($defs), or the schema itself for an empty name.
inline QJsonObject SchemaPart(const QJsonObject& schema, const QString& name) {
    return name.isEmpty() ? schema
                          : schema.value(QStringLiteral("$defs")).toObject().value(name).toObject();
}

inline bool HasSchemaType(const QJsonValue& value, const QString& type) {
    if (type == u"integer") {
        return value.isDouble() && std::floor(value.toDouble()) == value.toDouble();
    }
    return (type == u"number" && value.isDouble()) || (type == u"string" && value.isString()) ||
           (type == u"boolean" && value.isBool()) || (type == u"null" && value.isNull()) ||
           (type == u"object" && value.isObject()) || (type == u"array" && value.isArray());
}

// Where `value` breaks `part` of `schema` ("trials[0].x: not string"); empty when it holds.
inline QStringList SchemaProblems(const QJsonObject& schema, const QJsonObject& part,
                                  const QJsonValue& value, const QString& where) {
    const QString at = where.isEmpty() ? QStringLiteral("(top)") : where;
    if (part.contains(QStringLiteral("$ref"))) {
        const QString ref = part.value(QStringLiteral("$ref")).toString();
        const QString prefix = QStringLiteral("#/$defs/");
        if (!ref.startsWith(prefix) || SchemaPart(schema, ref.mid(prefix.size())).isEmpty()) {
            return {QStringLiteral("%1: the schema's $ref %2 names no definition").arg(at, ref)};
        }
        return SchemaProblems(schema, SchemaPart(schema, ref.mid(prefix.size())), value, where);
    }
    QStringList problems;
    if (const QJsonValue type = part.value(QStringLiteral("type")); !type.isUndefined()) {
        const QJsonArray types = type.isArray() ? type.toArray() : QJsonArray{type};
        bool any = false;
        for (const QJsonValue& t : types) {
            any = any || HasSchemaType(value, t.toString());
        }
        if (!any) {
            return {
                QStringLiteral("%1: not %2")
                    .arg(at, QString::fromUtf8(
                                 QJsonDocument(QJsonArray(types)).toJson(QJsonDocument::Compact)))};
        }
    }
    if (const QJsonValue values = part.value(QStringLiteral("enum"));
        values.isArray() && !values.toArray().contains(value)) {
        problems << QStringLiteral("%1: %2 is none of the schema's values")
                        .arg(at, value.toVariant().toString());
    }
    if (const QJsonValue minimum = part.value(QStringLiteral("minimum"));
        minimum.isDouble() && value.isDouble() && value.toDouble() < minimum.toDouble()) {
        problems << QStringLiteral("%1: under %2").arg(at).arg(minimum.toDouble());
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonObject properties = part.value(QStringLiteral("properties")).toObject();
        for (const QJsonValue& name : part.value(QStringLiteral("required")).toArray()) {
            if (!object.contains(name.toString())) {
                problems << QStringLiteral("%1: no %2").arg(at, name.toString());
            }
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString inner = where.isEmpty() ? it.key() : where + u'.' + it.key();
            if (properties.contains(it.key())) {
                problems << SchemaProblems(schema, properties.value(it.key()).toObject(),
                                           it.value(), inner);
            } else if (part.value(QStringLiteral("additionalProperties")) == QJsonValue(false)) {
                problems << QStringLiteral("%1: a field the schema does not have").arg(inner);
            }
        }
    }
    if (value.isArray() && part.contains(QStringLiteral("items"))) {
        const QJsonArray items = value.toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            problems << SchemaProblems(schema, part.value(QStringLiteral("items")).toObject(),
                                       items[i], QStringLiteral("%1[%2]").arg(where).arg(i));
        }
    }
    return problems;
}

// `value` held to the definition `name` of `schema` (the schema itself for an empty name).
inline QStringList SchemaProblems(const QJsonObject& schema, const QString& name,
                                  const QJsonValue& value) {
    return SchemaProblems(schema, SchemaPart(schema, name), value, QString());
}

// Every field name the definition `name` knows, its own and its items' (for arrays of objects).
inline QStringList SchemaFieldNames(const QJsonObject& schema, const QJsonObject& part) {
    if (part.contains(QStringLiteral("$ref"))) {
        return SchemaFieldNames(
            schema, SchemaPart(schema, part.value(QStringLiteral("$ref")).toString().mid(8)));
    }
    QStringList names;
    const QJsonObject properties = part.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        names << it.key() << SchemaFieldNames(schema, it.value().toObject());
    }
    if (part.contains(QStringLiteral("items"))) {
        names << SchemaFieldNames(schema, part.value(QStringLiteral("items")).toObject());
    }
    return names;
}

}  // namespace bl::test
