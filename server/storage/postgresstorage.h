#pragma once

#include "storage/storage.h"

typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;

namespace caleserver {

// A PostgreSQL database shared by any number of server processes.
class PostgresStorage : public Storage
{
public:
    struct Address
    {
        std::string host = "localhost";
        std::string port = "5432";
        std::string user;
        std::string password;
        std::string database;
    };

    // Reads postgresql://user[:password]@host[:port]/db; false when the URL names no database.
    static bool parseUrl(std::string_view url, Address *params);
    // How long a connection may take to open, in whole seconds.
    static int connectTimeoutSeconds(const StorageLimits &limits);

    PostgresStorage(Address params, StorageLimits limits);
    ~PostgresStorage() override;

    std::string engineName() const override { return "PostgreSQL"; }
    std::string dateType() const override { return "DATE"; }
    std::string calendarTableSuffix() const override { return {}; }
    std::string shareLock() const override { return " FOR SHARE"; }
    std::string calendarLock() const override;
    std::string daySeries() const override;
    std::string weekdayOf(const std::string &column) const override;
    std::string dayOfMonthOf(const std::string &column) const override;
    std::string yearMonthOf(const std::string &column) const override;
    std::vector<std::string> schemaGuard() const override;

protected:
    bool connect(std::string *error) override;
    void disconnect() override;
    bool connected() const override { return m_conn != nullptr; }
    std::unique_ptr<Statement> prepare(const std::string &sql) override;
    std::unique_ptr<Statement> prepareOnce(const std::string &sql) override;
    bool execText(const std::string &sql) override;
    std::string beginStatement(Mode mode) const override;
    std::string tableQuery() const override;
    bool isTransient(const std::string &code) const override;
    bool isBroken(const std::string &code) const override;
    void afterCommit(int64_t rows) override;
    int waitLimitMs() const override { return m_limits.statementTimeoutMs; }

private:
    class PgStatement;
    // Waits for the answer of what was just sent, no longer than the statement limit and a
    // grace period; nullptr on failure (reported), else the last result, owned by the caller.
    PGresult *awaitResult(bool sent);
    void failFromConnection(const char *fallbackCode);

    Address m_params;
    PGconn *m_conn = nullptr;
    int m_statements = 0;
};

} // namespace caleserver
