#pragma once

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class QSqlQuery;

namespace caleserver {

namespace ErrorCode {
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int Refused = -32000;
constexpr int StorageFailure = -32001;
} // namespace ErrorCode

/// The answer of one call: a payload packet, or an error code with an operator's message.
struct Outcome
{
    int code = 0;
    QString message;
    QJsonObject payload;

    bool ok() const { return code == 0; }
    static Outcome success(QJsonObject payload) { return {0, {}, std::move(payload)}; }
    static Outcome failure(int code, QString message) { return {code, std::move(message), {}}; }
};

/// One database connection of one thread, with the dialect of its engine. Every statement is
/// prepared with bound parameters and kept prepared for the connection's life.
class Storage
{
public:
    enum class Mode { Read, Write };

    /// A storage for "sqlite:PATH" or "postgresql://user[:password]@host[:port]/db"; not yet open.
    static std::unique_ptr<Storage> create(const QString &url, QString *error);
    virtual ~Storage();

    bool open(QString *error);
    bool isOpen() const;
    void close();
    QSqlDatabase database() const;

    /// Runs body in one transaction, trying again after a deadlock, a serialization failure or a
    /// busy database (5 tries in all); a failed or refused body leaves nothing changed. A Read
    /// body runs exactly one statement, which some engines run as its own transaction.
    Outcome transaction(Mode mode, const std::function<Outcome()> &body);

    /// Executes a statement kept prepared; nullptr on failure (see storageFailure()).
    QSqlQuery *exec(const QString &sql, const QVariantList &binds = {});
    /// Executes a statement whose text varies with its placeholder count; it is not kept.
    QSqlQuery *execOnce(const QString &sql, const QVariantList &binds);
    /// Executes a statement without binds or preparation (DDL, transaction control).
    bool execDirect(const QString &sql);
    /// The outcome that reports the last failed statement.
    Outcome storageFailure() const;
    /// Asks for the engine's upkeep of a bulk change: more cache now, fresh statistics after
    /// commit.
    void markBulk();

    /// A date column value as "YYYY-MM-DD" whatever the engine returns.
    static QString isoDate(const QVariant &value);
    /// The date as "YYYY-MM-DD" (years 1 ... 9999).
    static QString isoText(QDate date);
    /// A date written exactly as "YYYY-MM-DD"; invalid for any other text or a day that does
    /// not exist.
    static QDate parseIso(QStringView text);

    // Dialect: everything that differs between the engines.
    virtual QString engineName() const = 0;
    virtual QString dateType() const = 0;
    virtual QString calendarTableSuffix() const = 0;
    /// Row lock taken by reads that a write depends on ("" where the write lock covers it).
    virtual QString shareLock() const = 0;
    /// A CTE "DIAS(DIA)" holding every day from the first to the second bound parameter.
    virtual QString daySeries() const = 0;
    virtual QString weekdayOf(const QString &column) const = 0;    // 1 = Sunday ... 7 = Saturday
    virtual QString dayOfMonthOf(const QString &column) const = 0; // 1 ... 31
    /// Statements run inside the schema transaction before the DDL (serialising concurrent
    /// set-ups).
    virtual QStringList schemaGuard() const { return {}; }

protected:
    explicit Storage(QString connectionName);
    virtual bool configure(QSqlDatabase &db, QString *error) = 0;
    virtual QString beginStatement(Mode mode) const = 0;
    virtual bool isTransient(const QSqlError &error) const = 0;
    /// Whether BEGIN and COMMIT can be kept prepared (the PostgreSQL driver cannot prepare them).
    virtual bool keepsControlPrepared() const { return false; }
    /// Whether a one-statement read runs without BEGIN and COMMIT (its statement sees one
    /// snapshot either way).
    virtual bool readsWithoutTransaction() const { return false; }
    virtual void beginBulk() {}
    virtual void endBulk(bool committed) { Q_UNUSED(committed); }

    QSqlQuery *run(QSqlQuery *query, const QVariantList &binds);
    bool execControl(const QString &sql);

    QString m_connectionName;
    QSqlDatabase m_db;

private:
    QHash<QString, QSqlQuery *> m_prepared;
    std::unique_ptr<QSqlQuery> m_once;
    QSqlError m_lastError;
    QString m_lastSql;
    bool m_bulk = false;
};

} // namespace caleserver
