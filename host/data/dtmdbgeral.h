#pragma once

#include "calehost_export.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

class QSqlQuery;

// The shell's shared read-only database connection ("sqlite:PATH" or
// "postgresql://user[:password]@host:port/db", the forms the server takes).
class CALEHOST_EXPORT dtmDBGeral
{
public:
    static inline const QString ConnectionName = QStringLiteral("dtmDBGeral");

    // Opens the connection read-only, replacing any open one; false with the reason on failure.
    static bool Open(const QString &url, QString *error = nullptr);
    // Closes and removes the connection.
    static void Close();
    static bool IsOpen();
    // The connection; invalid when it was never opened.
    static QSqlDatabase Database();
    static QString Url();

    // Runs a read: run prepares, binds and executes the query it is handed. When the read fails
    // because the database dropped the session (a restart, an idle timeout, an administrator), or
    // an earlier reopening failed, the connection is opened again and the read run once more, so
    // that the operator's next read works without restarting the shell. A read that fails on a
    // live session is not repeated. False with the reason; the query holds the rows.
    static bool Read(QSqlQuery &query, const std::function<bool(QSqlQuery &)> &run, QString *error);
};
