#pragma once

#include "storage/pgchannel.h"

namespace caleserver {

// A PostgreSQL database shared by any number of server processes.
class PostgresStorage : public Storage
{
public:
    using Address = PgAddress;

    // Reads postgresql://user[:password]@host[:port]/db; false when the URL names no database.
    static bool parseUrl(std::string_view url, Address *params);
    // How long a connection may take to open, in whole seconds.
    static int connectTimeoutSeconds(const StorageLimits &limits);

    // On a connection of the calling thread, or on `channel` when given.
    PostgresStorage(Address params, StorageLimits limits,
                    std::unique_ptr<PgChannel> channel = nullptr);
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
    bool connected() const override { return m_channel->connected(); }
    std::unique_ptr<Statement> prepare(const std::string &sql) override;
    std::unique_ptr<Statement> prepareOnce(const std::string &sql) override;
    bool execText(const std::string &sql) override;
    std::string beginStatement(Mode mode) const override;
    std::string tableQuery() const override;
    bool isTransient(const std::string &code) const override;
    bool isBroken(const std::string &code) const override;
    void afterCommit(int64_t rows) override;
    int waitLimitMs() const override { return m_limits.statementTimeoutMs; }
    void pause(std::chrono::milliseconds time) override { m_channel->pause(time); }

private:
    class PgStatement;
    // The reply's result, or nullptr with the failure reported through fail().
    PgResultPtr resultOf(PgReply reply);

    Address m_params;
    std::unique_ptr<PgChannel> m_channel;
};

} // namespace caleserver
