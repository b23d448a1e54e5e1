// The storage under pressure: bounded waits on a locked database, malformed calls answered without
// it, broken connections reopened, bad input echoed only in part, statistics refreshed only after
// large writes; and the server's own day arithmetic.

#include <serverfixture.h>

#ifndef Q_MOC_RUN
#include <date.h>
#include <logging.h>
#include <rpc.h>
#include <storage/postgresstorage.h>
#endif

#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <thread>
#include <unistd.h>

using testsupport::RpcClient;

// How the log's reader fails.
enum LogReader { Gone, Stalled, Stopped };

class tst_Storage : public QObject
{
    Q_OBJECT

    // A PostgreSQL statement gives up after a second here, so that a lock test stays short.
    testsupport::ServerFixture m_fixture{
        {.seedDemo = true, .token = {}, .threads = 2, .statementTimeoutMs = 1000}};

    bool isPostgres() { return m_fixture.database().engine() == testsupport::Engine::Postgres; }

    // Holds the calendar's write lock on the test's own connection until release().
    void holdWriteLock()
    {
        if (isPostgres()) {
            QVERIFY(m_fixture.database().exec("BEGIN"));
            QVERIFY(m_fixture.database().exec("LOCK TABLE CALEPRODUCAO IN EXCLUSIVE MODE"));
        } else {
            QVERIFY(m_fixture.database().exec("BEGIN IMMEDIATE"));
        }
    }
    void release() { m_fixture.database().exec("ROLLBACK"); }

private slots:
    void initTestCase_data() { testsupport::addEngineRows(); }
    void init() { CALEPRODU_USE_ENGINE(m_fixture); }
    void cleanupTestCase() { m_fixture.cleanup(); }

    void writeWaitingOnALockFailsAndChangesNothing()
    {
        const QStringList before = m_fixture.database().calendar();
        holdWriteLock();
        const RpcClient::Reply reply =
            m_fixture.client().call("GetDelCaleProduAno", {"0001", "01", "2000-01-01", "2035"});
        release();
        QCOMPARE(reply.errorCode(), -32001);
        QCOMPARE(m_fixture.database().calendar(), before);
        // The lock gone, the same call goes through.
        QVERIFY2(!m_fixture.client().call("GetPesqCaleProdu", {"0001"}).isError(), "read");
    }

    void malformedCallsAreAnsweredWithoutTheDatabase_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonArray>("params");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown method") << "DropTudo" << QJsonArray{} << -32601;
        QTest::newRow("missing parameter")
            << "GetDelCaleProdu" << QJsonArray{"0001", "01"} << -32602;
        QTest::newRow("day that does not exist")
            << "GetDelCaleProdu" << QJsonArray{"0001", "01", "2026-02-30"} << -32602;
        QTest::newRow("months out of range")
            << "CalculaProducao" << QJsonArray{"0001", "01", "2026-01-01", 5, "2026-01-01"}
            << -32602;
        QTest::newRow("unknown change")
            << "SetCaleProdu"
            << QJsonArray{QJsonObject{{"fields", QJsonArray{QJsonObject{{"name", "CDFILIAL"}},
                                                            QJsonObject{{"name", "CDPERIPRODU"}},
                                                            QJsonObject{{"name", "DTPRODUCAO"}}}},
                                      {"changes", QJsonArray{QJsonObject{{"op", "merge"}}}}}}
            << -32602;
    }

    void malformedCallsAreAnsweredWithoutTheDatabase()
    {
        QFETCH(QString, method);
        QFETCH(QJsonArray, params);
        QFETCH(int, code);
        // Through the server while every write would wait on the lock...
        holdWriteLock();
        const RpcClient::Reply reply = m_fixture.client().call(method, params);
        release();
        QCOMPARE(reply.errorCode(), code);
        // ...and with no database at all: the storage is never asked for.
        int asked = 0;
        const QJsonObject request{
            {"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}};
        const caleserver::RpcAnswer answer = caleserver::answerRpc(
            QJsonDocument(request).toJson(QJsonDocument::Compact).toStdString(),
            [&asked](caleserver::Storage::Mode, std::string *why) -> caleserver::Storage * {
                ++asked;
                *why = "desligado";
                return nullptr;
            });
        QCOMPARE(answer.code, code);
        QCOMPARE(asked, 0);
    }

    void brokenConnectionsAreReopened()
    {
        if (!isPostgres())
            QSKIP("a SQLite file has no connection to lose");
        // Warm every worker's connection, then end them all as a server restart would.
        for (int i = 0; i < 4; ++i)
            QVERIFY(!m_fixture.client().call("GetPesqCaleProdu", {"0001"}).isError());
        QVERIFY(m_fixture.database().exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
            "current_database() AND pid <> pg_backend_pid()"));
        for (int i = 0; i < 4; ++i) {
            const RpcClient::Reply read = m_fixture.client().call("GetPesqCaleProdu", {"0001"});
            QVERIFY2(!read.isError(), qPrintable(read.describe()));
            QCOMPARE(read.column(), QStringList{"0001"});
        }
        QVERIFY(m_fixture.database().exec(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
            "current_database() AND pid <> pg_backend_pid()"));
        const RpcClient::Reply write =
            m_fixture.client().call("GetDelCaleProdu", {"0001", "01", "2000-01-03"});
        QVERIFY2(!write.isError(), qPrintable(write.describe()));
    }

    void commitLostOnTheWayIsAnsweredAsUnknown_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonArray>("params");
        // Both write 2 January 2041, the day on which the database ends the session at COMMIT.
        QTest::newRow("a day posted")
            << "SetCaleProdu"
            << QJsonArray{RpcClient::changeSet({{"insert", "0001", "01", "2041-01-02"}})};
        QTest::newRow("a month calculated")
            << "CalculaProducao" << QJsonArray{"0001", "01", "2041-01-01", 1, "2000-01-01"};
    }

    void commitLostOnTheWayIsAnsweredAsUnknown()
    {
        if (!isPostgres())
            QSKIP("a SQLite file has no connection to lose");
        QFETCH(QString, method);
        QFETCH(QJsonArray, params);
        testsupport::TestDatabase &db = m_fixture.database();
        QVERIFY(db.exec("CREATE OR REPLACE FUNCTION END_SESSION() RETURNS trigger LANGUAGE "
                        "plpgsql AS $$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); "
                        "RETURN NULL; END $$"));
        QVERIFY(db.exec("CREATE CONSTRAINT TRIGGER END_AT_COMMIT AFTER INSERT ON CALEPRODUCAO "
                        "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NEW.DTPRODUCAO = DATE "
                        "'2041-01-02') EXECUTE FUNCTION END_SESSION()"));
        const RpcClient::Reply reply = m_fixture.client().call(method, params);
        QVERIFY(db.exec("DROP TRIGGER END_AT_COMMIT ON CALEPRODUCAO"));
        QCOMPARE(reply.errorCode(), -32001);
        QVERIFY2(reply.errorMessage().contains("não se sabe") &&
                     reply.errorMessage().contains("Recarregue") &&
                     !reply.errorMessage().contains("nada foi alterado"),
                 qPrintable(reply.describe()));
        // The next call finds a new connection.
        const RpcClient::Reply again = m_fixture.client().call(method, params);
        QVERIFY2(!again.isError(), qPrintable(again.describe()));
    }

    void connectTimeoutFollowsTheStatementLimit_data()
    {
        QTest::addColumn<int>("statementMs");
        QTest::addColumn<int>("connectSeconds");
        QTest::newRow("one second: libpq's least") << 1000 << 2;
        QTest::newRow("part of a second rounds up") << 2500 << 3;
        QTest::newRow("default") << 30000 << 30;
        QTest::newRow("an hour is bounded") << 3600000 << 30;
    }

    void connectTimeoutFollowsTheStatementLimit()
    {
        QFETCH(int, statementMs);
        QFETCH(int, connectSeconds);
        caleserver::StorageLimits limits;
        limits.statementTimeoutMs = statementMs;
        QCOMPARE(caleserver::PostgresStorage::connectTimeoutSeconds(limits), connectSeconds);
    }

    // Files removed under a running server: no write is acknowledged into files a restart would
    // not read, and no empty database takes the removed one's place.
    void writesRefusedOnceTheFilesAreRemoved_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::newRow("write-ahead log and index") << QStringList{"-wal", "-shm"};
        QTest::newRow("database file") << QStringList{"", "-wal", "-shm"};
    }

    void writesRefusedOnceTheFilesAreRemoved()
    {
        QFETCH(QStringList, removed);
        if (isPostgres())
            QSKIP("only SQLite keeps the database in files of the server's");
        testsupport::ServerFixture files{{.seedDemo = true, .token = {}, .threads = 1}};
        QString message;
        QCOMPARE(files.use(testsupport::Engine::Sqlite, &message),
                 testsupport::ServerFixture::Status::Ready);
        const auto insert = [&](const char *day) {
            return files.client().call("SetCaleProdu",
                                       {RpcClient::changeSet({{"insert", "0001", "01", day}})});
        };
        QVERIFY2(!insert("2045-03-06").isError(), "the worker's connection is open");
        const QString path = files.url().mid(QStringLiteral("sqlite:").size());
        for (const QString &suffix : removed)
            QVERIFY(QFile::remove(path + suffix));
        for (const char *day : {"2045-03-07", "2045-03-08", "2045-03-09"})
            QCOMPARE(insert(day).errorCode(), -32001);
        QCOMPARE(QFile::exists(path), !removed.contains(""));
        files.cleanup();
    }

    // The log's reader goes away, stops reading for a while, or never reads again: the server
    // lives on, what waits for the reader stays bounded, the log tells how many lines it dropped,
    // and flushing it (as the server's stop does) never waits for good.
    void logReaderFailing_data()
    {
        QTest::addColumn<int>("reader");
        QTest::newRow("reader gone") << int(Gone);
        QTest::newRow("reader stalled") << int(Stalled);
        QTest::newRow("reader never reads again") << int(Stopped);
    }

    void logReaderFailing()
    {
        QFETCH(int, reader);
        int ends[2];
        QVERIFY(pipe(ends) == 0);
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
        if (reader == Gone)
            close(ends[0]);
        const QByteArray line(40, 'x');
        for (int i = 0; i < 200000; ++i)
            caleserver::logLine(line.toStdString());
        const RpcClient::Reply answer = m_fixture.client().call("GetPesqCaleProdu", {"0001"});
        QByteArray read;
        std::thread drain([&] {
            char chunk[65536];
            for (ssize_t n; reader == Stalled && (n = ::read(ends[0], chunk, sizeof chunk)) > 0;)
                read.append(chunk, n);
        });
        caleserver::flushLog();
        dup2(saved, STDERR_FILENO);
        close(saved);
        drain.join();
        if (reader != Gone)
            close(ends[0]);
        QCOMPARE(answer.column(), QStringList{"0001"});
        if (reader == Stalled) {
            QVERIFY2(read.size() < 200000 * line.size() / 2, QByteArray::number(read.size()));
            QVERIFY2(read.contains(" linhas do log descartadas"), read.right(300).constData());
        }
    }

    void messagesEchoOnlyAPrefixOfBadInput_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QJsonArray>("params");
        const QString flood = QString(200000, QLatin1Char('9')) + QStringLiteral("\n\x1b[2J");
        QTest::newRow("code") << "GetPesqCaleProdu" << QJsonArray{flood};
        QTest::newRow("date") << "GetVerificaDiaUtil" << QJsonArray{"0001", flood};
        QTest::newRow("year") << "GetCaleProdu" << QJsonArray{"0001", "01", "x" + flood};
        QTest::newRow("method") << "Get\nCaleProdu" + flood << QJsonArray{};
    }

    void messagesEchoOnlyAPrefixOfBadInput()
    {
        QFETCH(QString, method);
        QFETCH(QJsonArray, params);
        const RpcClient::Reply reply = m_fixture.client().call(method, params);
        QVERIFY(reply.isError());
        QVERIFY2(reply.errorMessage().size() < 300, qPrintable(reply.errorMessage().left(300)));
        for (const QChar c : reply.errorMessage())
            QVERIFY2(c.unicode() >= 0x20, "control character echoed");
    }

    void statisticsAreRefreshedOnlyAfterLargeWrites()
    {
        if (!isPostgres())
            QSKIP("SQLite plans these lookups by key without statistics");
        testsupport::TestDatabase &db = m_fixture.database();
        QVERIFY(db.exec("ALTER TABLE CALEPRODUCAO SET (autovacuum_enabled = false)"));
        const auto estimate = [&db]() {
            return db.value("SELECT reltuples FROM pg_class WHERE relname = 'caleproducao'")
                .toDouble();
        };
        const double before = estimate();
        QVERIFY(!m_fixture.client()
                     .call("CalculaProducao", {"0005", "01", "2031-01-01", 12, "2000-01-01"})
                     .isError());
        QCOMPARE(estimate(), before);

        for (int branch = 10; branch < 30; ++branch)
            QVERIFY(db.exec("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (?, 'Cópia')",
                            {QStringLiteral("00%1").arg(branch)}));
        const RpcClient::Reply copy = m_fixture.client().call(
            "GetInsDel", {"0005", "01", "", "T", "2031-01-01", "2031-12-31"});
        QVERIFY2(!copy.isError(), qPrintable(copy.describe()));
        QCOMPARE(estimate(), db.value("SELECT COUNT(*) FROM CALEPRODUCAO").toDouble());
    }

    void databaseAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("parts"); // host|port|user|password|database, "" when refused
        QTest::newRow("full") << "postgresql://ana:s%40nha@db.local:6543/cale?sslmode=disable"
                              << "db.local|6543|ana|s@nha|cale";
        QTest::newRow("defaults") << "postgres:///cale"
                                  << "localhost|5432|||cale";
        QTest::newRow("IPv6") << "postgresql://u@[::1]:5433/cale"
                              << "::1|5433|u||cale";
        QTest::newRow("no database") << "postgresql://u@host:5432/"
                                     << "";
        QTest::newRow("nested path") << "postgresql://u@host/a/b"
                                     << "";
        QTest::newRow("bad port") << "postgresql://u@host:54x/cale"
                                  << "";
    }

    void databaseAddresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, parts);
        caleserver::PostgresStorage::Address address;
        const bool ok = caleserver::PostgresStorage::parseUrl(url.toStdString(), &address);
        QCOMPARE(ok, !parts.isEmpty());
        if (ok)
            QCOMPARE(QString::fromStdString(address.host + '|' + address.port + '|' + address.user +
                                            '|' + address.password + '|' + address.database),
                     parts);
    }

    void printableText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("shown");
        QTest::newRow("plain") << QByteArray("GetCaleProdu") << 64 << QByteArray("GetCaleProdu");
        QTest::newRow("forged line")
            << QByteArray("a\nb\r\x1b") << 64 << QByteArray("a\\x0ab\\x0d\\x1b");
        QTest::newRow("backslash kept apart")
            << QByteArray("a\\x0a") << 64 << QByteArray("a\\\\x0a");
        QTest::newRow("cut") << QByteArray("abcdef") << 3 << QByteArray("abc…");
        QTest::newRow("cut before a whole character")
            << QByteArray("ab\xc3\xa7\xc3\xa3") << 3 << QByteArray("ab\xc3\xa7…");
        QTest::newRow("bytes that are no UTF-8")
            << QByteArray("\xff\xc3(\xed\xa0\x80\xe2\x82\xac") << 64
            << QByteArray("\\xff\\xc3(\\xed\\xa0\\x80\xe2\x82\xac");
    }

    void printableText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, limit);
        QFETCH(QByteArray, shown);
        QCOMPARE(
            QByteArray::fromStdString(caleserver::printable(text.toStdString(), size_t(limit))),
            shown);
    }

    void days_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("monthLater");
        QTest::addColumn<QString>("dayBefore");
        QTest::newRow("leap day") << "2024-02-29"
                                  << "2024-02-29"
                                  << "2024-03-29"
                                  << "2024-02-28";
        QTest::newRow("no leap day") << "2023-02-29"
                                     << ""
                                     << ""
                                     << "";
        QTest::newRow("month end clamps") << "2026-01-31"
                                          << "2026-01-31"
                                          << "2026-02-28"
                                          << "2026-01-30";
        QTest::newRow("year turns") << "2026-12-31"
                                    << "2026-12-31"
                                    << "2027-01-31"
                                    << "2026-12-30";
        QTest::newRow("first day") << "0001-01-01"
                                   << "0001-01-01"
                                   << "0001-02-01"
                                   << "";
        QTest::newRow("last day") << "9999-12-31"
                                  << "9999-12-31"
                                  << ""
                                  << "9999-12-30";
        QTest::newRow("year zero") << "0000-06-01"
                                   << ""
                                   << ""
                                   << "";
        QTest::newRow("month 13") << "2026-13-01"
                                  << ""
                                  << ""
                                  << "";
        QTest::newRow("short") << "2026-1-01"
                               << ""
                               << ""
                               << "";
        QTest::newRow("sign") << "+026-01-01"
                              << ""
                              << ""
                              << "";
    }

    void days()
    {
        QFETCH(QString, text);
        QFETCH(QString, iso);
        QFETCH(QString, monthLater);
        QFETCH(QString, dayBefore);
        const caleserver::Date date = caleserver::Date::fromIso(text.toStdString());
        QCOMPARE(QString::fromStdString(date.iso()), iso);
        QCOMPARE(QString::fromStdString(date.addMonths(1).iso()), monthLater);
        QCOMPARE(QString::fromStdString(date.addDays(-1).iso()), dayBefore);
    }
};

QTEST_GUILESS_MAIN(tst_Storage)
#include "tst_storage.moc"
