#pragma once

#include "outcome.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace caleserver {

// How long a call may wait on the database before it fails with -32001, and whether a connection
// may create the database.
struct StorageLimits
{
    int sqliteBusyMs = 5000;        // a file locked by another writer
    int statementTimeoutMs = 30000; // one PostgreSQL statement, lock waits included
    // A missing SQLite file is created: for set-up only, a serving server never does.
    bool createMissingFile = true;
};

// A value bound to a "?" of a statement: text, an integer or null.
class Param
{
public:
    enum class Kind { Null, Text, Integer };

    Param(std::nullptr_t) {}
    Param(std::string_view text)
        : m_kind(Kind::Text)
        , m_text(text)
    {}
    Param(const std::string &text)
        : Param(std::string_view(text))
    {}
    Param(const char *text)
        : Param(std::string_view(text))
    {}
    Param(int value)
        : m_kind(Kind::Integer)
        , m_integer(value)
    {}

    Kind kind() const { return m_kind; }
    std::string_view text() const { return m_text; }
    int64_t integer() const { return m_integer; }
    // The value as the text a database reads for it (empty for null).
    std::string toText() const;

private:
    Kind m_kind = Kind::Null;
    std::string_view m_text;
    int64_t m_integer = 0;
};

using Params = std::span<const Param>;

// The rows of a statement that ran: a forward cursor over its result.
class Rows
{
public:
    virtual ~Rows();
    // Moves to the next row; false at the end or on failure (see failed()).
    virtual bool next() = 0;
    virtual bool isNull(int column) const = 0;
    // The column as text (dates as "YYYY-MM-DD"); valid until the next call of next().
    virtual std::string_view text(int column) const = 0;
    // Releases the result, and with it any read snapshot it holds.
    virtual void finish() = 0;
    bool failed() const { return m_failed; }

protected:
    bool m_failed = false;
};

// One database connection of one thread, with the dialect of its engine. Every statement is
// prepared with bound parameters and kept prepared for the connection's life.
class Storage
{
public:
    enum class Mode { Read, Write };

    // A storage for "sqlite:PATH" or "postgresql://user[:password]@host[:port]/db"; not yet open.
    static std::unique_ptr<Storage> create(std::string_view url, std::string *error,
                                           StorageLimits limits = {});
    virtual ~Storage();

    bool open(std::string *error);
    bool isOpen() const;
    void close();

    // Runs body in one transaction, trying again after a deadlock, a serialization failure or a
    // busy database (5 tries in all, within the wait limit); a connection found broken before
    // anything was committed is opened again and the call tried once more. A failed or refused
    // body leaves nothing changed. A Read body runs exactly one statement, which runs as its own
    // transaction.
    Outcome transaction(Mode mode, const std::function<Outcome()> &body);

    // Executes a statement kept prepared; nullptr on failure (see storageFailure()).
    Rows *exec(const std::string &sql, Params binds = {});
    Rows *exec(const std::string &sql, std::initializer_list<Param> binds)
    {
        return exec(sql, Params(binds.begin(), binds.size()));
    }
    // Executes a statement whose text varies with its placeholder count; it is not kept.
    Rows *execOnce(const std::string &sql, Params binds);
    // Executes a statement without binds or preparation (DDL).
    bool execDirect(const std::string &sql);
    // The outcome that reports the last failed statement.
    Outcome storageFailure() const;
    // Rows the last statement inserted, changed or deleted.
    int64_t lastChanges() const { return m_lastChanges; }
    // Asks for the engine's upkeep of a bulk change (more cache while it runs).
    void markBulk();
    // Whether a table exists (any letter case).
    bool hasTable(const std::string &name, std::string *error);

    // Dialect: everything that differs between the engines.
    virtual std::string engineName() const = 0;
    virtual std::string dateType() const = 0;
    virtual std::string calendarTableSuffix() const = 0;
    // Row lock taken by reads that a write depends on ("" where the write lock covers it).
    virtual std::string shareLock() const = 0;
    // A statement that locks calendars until the transaction ends, binding an array of keys
    // (branch * 100 + periodicity, ascending) and one of modes (true: exclusive); "" where a
    // write transaction already excludes every other writer.
    virtual std::string calendarLock() const { return {}; }
    // A CTE "DIAS(DIA)" holding every day from the first to the second bound parameter.
    virtual std::string daySeries() const = 0;
    virtual std::string weekdayOf(const std::string &column) const = 0;    // 1 = Sunday ... 7
    virtual std::string dayOfMonthOf(const std::string &column) const = 0; // 1 ... 31
    virtual std::string yearMonthOf(const std::string &column) const = 0;  // year * 100 + month
    // Statements run inside the schema transaction before the DDL (serialising concurrent
    // set-ups).
    virtual std::vector<std::string> schemaGuard() const { return {}; }

protected:
    // A prepared statement of the engine: the rows of its last run.
    class Statement : public Rows
    {
    public:
        // Runs with these values; false on failure, reported through Storage::fail().
        virtual bool run(Params binds) = 0;
        // Rows the last run inserted, changed or deleted.
        virtual int64_t changes() const = 0;
    };

    explicit Storage(StorageLimits limits);

    virtual bool connect(std::string *error) = 0;
    virtual void disconnect() = 0;
    virtual bool connected() const = 0;
    // nullptr on failure, reported through fail().
    virtual std::unique_ptr<Statement> prepare(const std::string &sql) = 0;
    // A statement for one run only.
    virtual std::unique_ptr<Statement> prepareOnce(const std::string &sql) { return prepare(sql); }
    virtual bool execText(const std::string &sql) = 0;
    virtual std::string beginStatement(Mode mode) const = 0;
    // Whether BEGIN and COMMIT can be kept prepared like any statement.
    virtual bool keepsControlPrepared() const { return false; }
    virtual std::string tableQuery() const = 0;
    // A lock or serialization conflict that another try may not meet.
    virtual bool isTransient(const std::string &code) const = 0;
    // Whether the connection is gone (the server restarted or ended it).
    virtual bool isBroken(const std::string &code) const = 0;
    // Called in a write transaction before its body: false (reported through fail()) refuses
    // the write.
    virtual bool checkBeforeWrite() { return true; }
    // Called at the start of every try, with the moment the call must give up waiting.
    virtual void beginCall(std::chrono::steady_clock::time_point deadline) { (void)deadline; }
    virtual void beginBulk() {}
    virtual void endBulk() {}
    // After a commit that changed `rows` rows: the engine's own upkeep (statistics).
    virtual void afterCommit(int64_t rows) { (void)rows; }
    virtual int waitLimitMs() const = 0;
    // Waits before another try of a transaction.
    virtual void pause(std::chrono::milliseconds time);

    void fail(std::string code, std::string text);
    const StorageLimits m_limits;

private:
    Rows *run(Statement *statement, Params binds);
    bool control(const std::string &sql);
    Outcome attempt(Mode mode, const std::function<Outcome()> &body, bool *committing);
    void finishActive();

    std::unordered_map<std::string, std::unique_ptr<Statement>> m_prepared;
    std::unique_ptr<Statement> m_once;
    std::vector<Statement *> m_active;
    std::string m_errorCode;
    std::string m_errorText;
    std::string m_lastSql;
    int64_t m_changed = 0;
    int64_t m_lastChanges = 0;
    bool m_bulk = false;
};

} // namespace caleserver
