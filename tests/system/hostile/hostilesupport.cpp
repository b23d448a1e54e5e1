#include "hostilesupport.h"

#include <rawconnection.h>

#include <QDate>
#include <QTest>

namespace hostile {

QByteArray call(const QByteArray &method, const QByteArray &params, const QByteArray &id)
{
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + R"(","params":[)" +
           params + "]}";
}

namespace {

const QByteArray json = "Content-Type: application/json\r\n";
const QByteArray year = QByteArray::number(QDate::currentDate().year());
// A production day of the demo calendar 0001/01: the first Tuesday of March (no holiday).
const QByteArray day = [] {
    QDate date(QDate::currentDate().year(), 3, 1);
    while (date.dayOfWeek() != Qt::Tuesday)
        date = date.addDays(1);
    return date.toString(Qt::ISODate).toLatin1();
}();

QByteArray post(const QByteArray &body, const QByteArray &headers = json)
{
    return testsupport::rawPost(0, headers, body);
}

QByteArray quoted(const QByteArray &text)
{
    return '"' + text + '"';
}

QByteArray
changeSet(const QByteArray &changes,
          const QByteArray &fields = R"([{"name":"CDFILIAL","type":"string","size":4},)"
                                     R"({"name":"CDPERIPRODU","type":"string","size":2},)"
                                     R"({"name":"DTPRODUCAO","type":"date"}])")
{
    return R"({"fields":)" + fields + R"(,"rows":[],"changes":[)" + changes + "]}";
}

QByteArray change(const char *op, const QByteArray &row)
{
    return R"({"op":")" + QByteArray(op) + R"(","row":[)" + row + "]}";
}

// One method's parameters as JSON texts, every one valid, and each one's kind: 's' text, 'i'
// integer, 'o' change set. Where the method writes, the call would change the database if it
// were taken with a parameter misread.
struct Method
{
    QByteArray name;
    QList<QByteArray> params;
    QByteArray kinds;
};

QList<Method> methods()
{
    const QByteArray d = quoted(day);
    const QByteArray y = quoted(year);
    const QByteArray jan = quoted(year + "-01-01");
    return {
        {"GetCaleProdu", {R"("0001")", R"("01")", y}, "sss"},
        {"SetCaleProdu", {changeSet(change("delete", R"("0001","01",)" + d))}, "o"},
        {"GetDelCaleProdu", {R"("0001")", R"("01")", d}, "sss"},
        {"GetDelCaleProduMes",
         {R"("0001")", R"("01")", R"("2000-01-01")", quoted("03/" + year)},
         "ssss"},
        {"GetDelCaleProduAno", {R"("0001")", R"("01")", R"("2000-01-01")", y}, "ssss"},
        {"CalculaProducao", {R"("0001")", R"("03")", jan, "12", R"("2000-01-01")"}, "sssis"},
        {"GetCaleProduAux", {R"("0001")", R"("01")", d}, "sss"},
        {"GetVerificaDiaUtil", {R"("0001")", d}, "ss"},
        {"GetPesqCaleProdu", {R"("0001")"}, "s"},
        {"GetExpCaleProdu", {R"("0001")", R"("T")"}, "ss"},
        {"GetVerifica", {R"("0001")", R"("01")", jan, quoted(year + "-12-31")}, "ssss"},
        {"GetInsDel",
         {R"("0001")", R"("01")", R"("0005")", R"(" ")", jan, quoted(year + "-12-01")},
         "ssssss"},
    };
}

// A value of every JSON type but the one a parameter of `kind` takes, near its right value
// `right` where one can be: the right value in an array, the right number as a text.
QList<QByteArray> wrongTypes(char kind, const QByteArray &right)
{
    QList<QByteArray> values{"null", "true", "[" + right + "]", "{}"};
    if (kind != 'i') {
        // A number as near the right text as JSON allows: 2026 for "2026", 1 for "0001".
        const qlonglong near = right.mid(1).chopped(1).toLongLong();
        values.append(QByteArray::number(near ? near : 1));
    }
    if (kind != 's')
        values.append(quoted(kind == 'i' ? right : QByteArray("x")));
    return values;
}

// The destructive call of the table above with one parameter replaced.
QByteArray callWith(const Method &method, int position, const QByteArray &value)
{
    QList<QByteArray> params = method.params;
    params[position] = value;
    return call(method.name, params.join(','));
}

QByteArray nested(int depth, const QByteArray &inner)
{
    return QByteArray(depth, '[') + inner + QByteArray(depth, ']');
}

void row(const QByteArray &name, const QByteArray &request, QList<Answer> answers,
         bool halfClose = false)
{
    QTest::newRow(name.constData()) << request << halfClose << answers;
}

void rpc(const QByteArray &name, const QByteArray &body, int code)
{
    row(name, post(body), {{200, code}});
}

void refused(const QByteArray &name, const QByteArray &request, int status)
{
    row(name, request, {{status, noRpc}});
}

void addGeneratedRows()
{
    // Every parameter of every method given every JSON type but its own.
    for (const Method &method : methods())
        for (int i = 0; i < method.params.size(); ++i)
            for (const QByteArray &value : wrongTypes(method.kinds.at(i), method.params.at(i)))
                rpc(method.name + " parameter " + QByteArray::number(i + 1) + " as " + value,
                    callWith(method, i, value), -32602);
    const QByteArray whole =
        call("GetDelCaleProduAno", R"("0001","01","2000-01-01",)" + quoted(year));
    for (int cut : {1, int(whole.size()) / 4, int(whole.size()) / 2, int(whole.size()) - 1})
        rpc("cut after " + QByteArray::number(cut) + " bytes", whole.left(cut), -32700);
    for (const QByteArray separator : {";", " ", "|", "\\t", "\\n", "\\r\\n", ".", "/", "-", "+",
                                       "..", ", ", "\\u0000", "\xef\xbc\x8c" /* fullwidth comma */})
        rpc("list separated by " + QByteArray(separator).toPercentEncoding(),
            call("GetInsDel", R"("0001","01","0002)" + separator + R"(0005"," ","2000-01-01",)" +
                                  quoted(year + "-12-01")),
            -32602);
}

void addJsonRows()
{
    const QByteArray bad = R"("0001","01","2000-01-01",)"; // GetDelCaleProduAno up to the year
    rpc("nesting past the parser's depth", call("GetPesqCaleProdu", nested(100000, "1")), -32700);
    rpc("object nested in the id",
        call("X", "", QByteArray(5000, ' ').replace(" ", "{\"a\":") + "1" + QByteArray(5000, '}')),
        -32700);
    rpc("nested array for a code", call("GetPesqCaleProdu", nested(20, R"("0001")")), -32602);
    rpc("huge code", call("GetPesqCaleProdu", quoted(QByteArray(3 << 20, '1'))), -32602);
    rpc("huge method name", call(QByteArray(3 << 20, 'G'), ""), -32601);
    rpc("huge list",
        call("GetInsDel", R"("0001","01",)" + quoted(QByteArray(3 << 20, '2')) +
                              R"(," ","2000-01-01","2000-12-01")"),
        -32602);
    QByteArray everyCode;
    for (int code = 1; code <= 9999; ++code)
        everyCode += QByteArray::number(code).rightJustified(4, '0') + ',';
    everyCode.chop(1);
    rpc("list of every code",
        call("GetInsDel",
             R"("0001","01",)" + quoted(everyCode) + R"(," ","2000-01-01","2000-12-01")"),
        -32000);
    rpc("method named twice",
        R"({"jsonrpc":"2.0","id":7,"method":"GetPesqCaleProdu","method":"GetDelCaleProduAno",)"
        R"("params":["0001","01","2000-01-01",)" +
            quoted(year) + "]}",
        -32600);
    rpc("operation named twice in a change set",
        call("SetCaleProdu",
             changeSet(R"({"op":"insert","op":"delete","row":["0001","01",)" + quoted(day) + "]}")),
        -32600);
    rpc("escaped NUL in a code", call("GetPesqCaleProdu", R"("00\u000001")"), -32602);
    rpc("escaped NUL after a year", call("GetDelCaleProduAno", bad + R"("2026\u0000")"), -32602);
    rpc("escaped NUL in a method", call("GetPesqCaleProdu\\u0000", R"("0001")"), -32601);
    rpc("NUL byte between tokens", call("GetPesqCaleProdu", QByteArray("\"0001\"\0", 7)), -32700);
    rpc("NUL byte in a text", call("GetPesqCaleProdu", "\"00" + QByteArray(1, '\0') + "01\""),
        -32700);
    rpc("invalid byte in a text", call("GetPesqCaleProdu", "\"00" + QByteArray(1, '\xff') + "1\""),
        -32700);
    rpc("overlong encoding", call("GetPesqCaleProdu", "\"\xc0\xaf\""), -32700);
    rpc("cut character", call("GetPesqCaleProdu", "\"\xe2\x82\""), -32700);
    rpc("lone surrogate", call("GetPesqCaleProdu", R"("\ud800")"), -32700);
    rpc("other script's digits", call("GetPesqCaleProdu", "\"\xd9\xa0\xd9\xa0\xd9\xa0\xd9\xa1\""),
        -32602);
    rpc("accented method", call("GetCaleProd\xc3\xba", ""), -32601);
    for (const QByteArray date : {"10000-01-01", "9999-12-32", "-001-01-01", "2026-00-10",
                                  "2027-02-29", "2026-1-1", " 2026-03-03"})
        rpc("date " + date, call("GetDelCaleProdu", R"("0001","01",)" + quoted(date)), -32602);
    for (const QByteArray y : {"10000", "-1", "0", "99999999999999999999999"})
        rpc("year " + y + " selects nothing", call("GetDelCaleProduAno", bad + quoted(y)), 0);
    for (const QByteArray y : {"1e3", "2026.0", "0x7EA", "\xef\xbc\x92\xef\xbc\x90" /* 20 */})
        rpc("year " + y.toPercentEncoding(), call("GetDelCaleProduAno", bad + quoted(y)), -32602);
    for (const QByteArray months :
         {"-1", "0", "2", "13", "1e9", "1e10", "4294967297", "-2147483649", "1.0000000001"})
        rpc(months + " months",
            call("CalculaProducao", R"("0001","03","2000-01-01",)" + months + R"(,"2000-01-01")"),
            -32602);
    for (const QByteArray month : {"00/", "13/", "-1/", "+3/", "003/", "/", "3-"})
        rpc("month " + month, call("GetDelCaleProduMes", bad + quoted(month + year)), -32602);
    rpc("month of a year past 9999", call("GetDelCaleProduMes", bad + R"("03/99999")"), 0);
    rpc("a year from December 9999 of a rescinded branch",
        call("CalculaProducao", R"("0003","01","9999-12-01",12,"2000-01-01")"), -32000);
    rpc("copy of a range that ends before it starts",
        call("GetInsDel", R"("0001","01","0005"," ","9999-12-31","0001-01-01")"), 0);
}

void addChangeSetRows()
{
    const QByteArray existing = R"("0001","01",)" + quoted(day);
    const QByteArray deleteDay = change("delete", existing);
    const auto set = [](const QByteArray &changeSetText) {
        return call("SetCaleProdu", changeSetText);
    };
    rpc("change set without fields", set(R"({"rows":[],"changes":[)" + deleteDay + "]}"), -32602);
    rpc("change set without changes", set(changeSet("").replace(R"(,"changes":[])", "")), -32602);
    rpc("fields as a text", set(changeSet(deleteDay, R"("CDFILIAL,CDPERIPRODU,DTPRODUCAO")")),
        -32602);
    rpc("field names as texts",
        set(changeSet(deleteDay, R"(["CDFILIAL","CDPERIPRODU","DTPRODUCAO"])")), -32602);
    rpc("fields without the date",
        set(changeSet(deleteDay, R"([{"name":"CDFILIAL"},{"name":"CDPERIPRODU"}])")), -32602);
    rpc("fields in another order than the rows",
        set(changeSet(deleteDay, R"([{"name":"DTPRODUCAO"},{"name":"CDFILIAL"},)"
                                 R"({"name":"CDPERIPRODU"}])")),
        -32602);
    rpc("more fields than the rows hold",
        set(changeSet(deleteDay, R"([{"name":"X"},{"name":"CDFILIAL"},)"
                                 R"({"name":"CDPERIPRODU"},{"name":"DTPRODUCAO"}])")),
        -32602);
    rpc("SQL as a field name",
        set(changeSet(deleteDay, R"([{"name":"CDFILIAL = CDFILIAL OR 1=1 --"},)"
                                 R"({"name":"CDPERIPRODU"},{"name":"DTPRODUCAO"}])")),
        -32602);
    rpc("change without an operation", set(changeSet(R"({"row":[)" + existing + "]}")), -32602);
    rpc("operation with SQL", set(changeSet(change("delete; DROP TABLE FILIAL", existing))),
        -32602);
    rpc("change without a row", set(changeSet(R"({"op":"delete"})")), -32602);
    rpc("row as a text", set(changeSet(R"({"op":"delete","row":"0001,01,)" + day + "\"}")), -32602);
    rpc("empty row", set(changeSet(deleteDay + "," + change("delete", ""))), -32602);
    rpc("short row", set(changeSet(deleteDay + "," + change("delete", R"("0001","01")"))), -32602);
    rpc("update without its new row", set(changeSet(R"({"op":"update","old":[)" + existing + "]}")),
        -32602);
    rpc("insert without a branch", set(changeSet(change("insert", R"("","01",)" + quoted(day)))),
        -32602);
    rpc("duplicate deletes, then a bad date",
        set(changeSet(deleteDay + "," + deleteDay + "," +
                      change("insert", R"("0001","01","2026-02-30")"))),
        -32602);
    rpc("duplicate inserts into a rescinded branch",
        set(changeSet(change("insert", R"("0003","01",)" + quoted(day)) + "," +
                      change("insert", R"("0003","01",)" + quoted(day)))),
        -32000);
    rpc("a delete, then an insert on a holiday",
        set(changeSet(deleteDay + "," +
                      change("insert", R"("0001","01",)" + quoted(year + "-04-21")))),
        -32000);
    rpc("an update into a rescinded branch",
        set(changeSet(R"({"op":"update","old":[)" + existing + R"(],"new":["0003","01",)" +
                      quoted(day) + "]}")),
        -32000);
    rpc("insert for a branch that does not exist",
        set(changeSet(deleteDay + "," + change("insert", R"("9999","01",)" + quoted(day)))),
        -32000);
    rpc("insert for a periodicity that does not exist",
        set(changeSet(deleteDay + "," + change("insert", R"("0001","99",)" + quoted(day)))),
        -32000);
    QByteArray many;
    for (int i = 0; i < 10000; ++i)
        many += deleteDay + ',';
    rpc("ten thousand deletes, then a bad one",
        set(changeSet(many + change("delete", R"("0001","01","2026-13-01")"))), -32602);
}

void addInjectionRows()
{
    const QByteArray dates = R"(,"2000-01-01","2000-12-01")";
    rpc("SQL in a branch",
        call("GetDelCaleProduAno", R"("1' OR '1'='1","01","2000-01-01",)" + quoted(year)), -32602);
    rpc("SQL in a periodicity",
        call("GetDelCaleProduAno", R"("0001","1;--","2000-01-01",)" + quoted(year)), -32602);
    rpc("LIKE wildcard as a branch",
        call("GetDelCaleProduAno", R"("%","01","2000-01-01",)" + quoted(year)), -32602);
    rpc("SQL in a date", call("GetDelCaleProdu", R"("0001","01","2026-01-01' OR '1'='1")"), -32602);
    rpc("SQL in a year",
        call("GetDelCaleProduAno",
             R"("0001","01","2000-01-01","2026); DROP TABLE CALEPRODUCAO;--")"),
        -32602);
    rpc("SQL in a month", call("GetDelCaleProduMes", R"("0001","01","2000-01-01","03/2026' --")"),
        -32602);
    const QByteArray closing = R"("0002) OR CDFILIAL IN (SELECT CDFILIAL FROM FILIAL")";
    rpc("SQL closing the list", call("GetInsDel", R"("0001","01",)" + closing + R"(," ")" + dates),
        -32602);
    rpc("statement after the list",
        call("GetInsDel", R"("0001","01","0002;DELETE FROM CALEPRODUCAO"," ")" + dates), -32602);
    rpc("quoted list", call("GetInsDel", R"("0001","01","'0002','0005'"," ")" + dates), -32602);
    rpc("list starting with a comma", call("GetInsDel", R"("0001","01",",0002"," ")" + dates),
        -32602);
    rpc("list ending with a comma", call("GetInsDel", R"("0001","01","0002,"," ")" + dates),
        -32602);
    rpc("SQL in the all-branches switch",
        call("GetInsDel", R"("0001","01","0002","T' OR 'x'='x")" + dates), -32602);
    rpc("SQL in a method name", call("GetCaleProdu; DROP TABLE FILIAL", ""), -32601);
    rpc("SQL in the id",
        call("GetDelCaleProdu", R"("0001","01","x")", R"("1'); DROP TABLE FILIAL; --")"), -32602);
}

void addHttpRows()
{
    const QByteArray invalid = call("GetDelCaleProduAno", R"("0001","01","2000-01-01","2x")");
    const QByteArray head = "POST /QMR07700.rdmCaleProd HTTP/1.1\r\nHost: x\r\n" + json;
    const QByteArray chunkedHead = head + "Transfer-Encoding: chunked\r\n\r\n";
    QByteArray padded = invalid;
    padded += QByteArray(4 * 1024 * 1024 - padded.size(), ' ');
    rpc("body of exactly 4 MiB", padded, -32602);
    refused("body one byte over 4 MiB", post(padded + ' '), 413);
    row("one-byte chunks", chunkedHead + testsupport::chunked(invalid, 1), {{200, -32602}});
    row("chunk extensions",
        chunkedHead + QByteArray::number(invalid.size(), 16) + ";x=1\r\n" + invalid +
            "\r\n0;y=2\r\n\r\n",
        {{200, -32602}});
    refused("chunk size that is no number", chunkedHead + "zz\r\n" + invalid + "\r\n0\r\n\r\n",
            400);
    refused("chunked with a length too",
            head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" +
                testsupport::chunked(invalid, 64),
            400);
    refused("compressed transfer",
            head + "Transfer-Encoding: gzip, chunked\r\n\r\n" +
                testsupport::chunked("\x1f\x8b\x08\x00", 4),
            501);
    // A coding whose end the server cannot find: what follows must not be read as a request.
    row("request hidden after an unknown coding",
        head + "Transfer-Encoding: gzip\r\n\r\n" +
            post(call("GetDelCaleProduAno", R"("0001","01","2000-01-01",)" + quoted(year))),
        {{501, noRpc}, {0, noRpc}});
    // Framing is judged before any path: /health hides no call either.
    const QByteArray healthHead = "GET /health HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: ";
    const QByteArray deleteYear =
        post(call("GetDelCaleProduAno", R"("0001","01","2000-01-01",)" + quoted(year)));
    row("call hidden behind /health by an unknown coding", healthHead + "gzip\r\n\r\n" + deleteYear,
        {{501, noRpc}, {0, noRpc}});
    row("call hidden behind /health by chunked before gzip",
        healthHead + "chunked, gzip\r\n\r\n" + deleteYear, {{400, noRpc}, {0, noRpc}});
    refused("HTTP/1.1 without a Host", post(invalid).replace("Host: 127.0.0.1:0\r\n", QByteArray()),
            400);
    refused("two Host headers", post(invalid, json + "Host: outro.example\r\n"), 400);
    row("HTTP/1.0 without a Host",
        post(invalid)
            .replace("Host: 127.0.0.1:0\r\n", QByteArray())
            .replace("HTTP/1.1", "HTTP/1.0"),
        {{200, -32602}});
    refused("chunk lines ended by a bare LF",
            chunkedHead + QByteArray::number(invalid.size(), 16) + "\n" + invalid + "\n0\n\n", 400);
    row("100-continue asked over HTTP/1.0",
        post(invalid, json + "Expect: 100-continue\r\n").replace("HTTP/1.1", "HTTP/1.0"),
        {{200, -32602}});
    row("absolute-form target",
        post(invalid).replace("/QMR07700.rdmCaleProd",
                              "http://127.0.0.1:%PORT%/QMR07700.rdmCaleProd"),
        {{200, -32602}});
    refused("trailer line ended by a bare LF",
            chunkedHead + testsupport::chunked(invalid, 64).chopped(2) + "X-Fim: 1\n\r\n", 400);
    // The authority of an absolute-form target names the server, whatever the Host says.
    refused(
        "absolute-form target naming another site",
        post(invalid, json + "Origin: http://outro.example:%PORT%\r\n")
            .replace("/QMR07700.rdmCaleProd", "http://outro.example:%PORT%/QMR07700.rdmCaleProd"),
        403);
    rpc("id named twice",
        R"({"jsonrpc":"2.0","id":1,"id":2,"method":"GetPesqCaleProdu","params":["0001"]})", -32600);
    row("blank lines before and between requests", "\r\n" + post(invalid) + "\r\n" + post(invalid),
        {{200, -32602}, {200, -32602}});
    refused("brotli body", post(invalid, json + "Content-Encoding: br\r\n"), 415);
    refused("gzip then identity", post(invalid, json + "Content-Encoding: gzip, identity\r\n"),
            415);
    row("identity encoding", post(invalid, json + "Content-Encoding: identity\r\n"),
        {{200, -32602}});
    for (const QByteArray type : {"application/json-seq", "text/json", "application/jsonp",
                                  "multipart/form-data; boundary=x", "application/*", "*/*"})
        refused("content type " + type, post(invalid, "Content-Type: " + type + "\r\n"), 415);
    for (const QByteArray origin :
         {"http://127.0.0.1:%PORT%.outro.example", "http://outro.example/127.0.0.1:%PORT%",
          "http://127.0.0.1:%PORT%@outro.example", "https://127.0.0.1:1", "file://"})
        refused("origin " + origin, post(invalid, json + "Origin: " + origin + "\r\n"), 403);
    refused("rebound name of another site",
            "POST /QMR07700.rdmCaleProd HTTP/1.1\r\nHost: outro.example:%PORT%\r\n" + json +
                "Origin: http://outro.example:%PORT%\r\nContent-Length: " +
                QByteArray::number(invalid.size()) + "\r\n\r\n" + invalid,
            403);
    row("own origin by name",
        "POST /QMR07700.rdmCaleProd HTTP/1.1\r\nHost: localhost:%PORT%\r\n" + json +
            "Origin: http://localhost:%PORT%\r\nContent-Length: " +
            QByteArray::number(invalid.size()) + "\r\n\r\n" + invalid,
        {{200, -32602}});
    QByteArray flood;
    for (int i = 0; i < 2000; ++i)
        flood += "X-" + QByteArray::number(i) + ": v\r\n";
    refused("two thousand headers", post(invalid, json + flood), 431);
    refused("long path", "GET /" + QByteArray(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 431);
    refused("header without a colon", post(invalid, json + "X-Quebrado\r\n"), 400);
    row("folded header", post(invalid, json + "X-Dobra: a\r\n b\r\n"), {{200, -32602}});
    refused("NUL in a header", post(invalid, json + QByteArray("X-Nulo: a\0b\r\n", 13)), 400);
    refused("two different lengths", post(invalid, json + "Content-Length: 3\r\n"), 400);
    refused("negative length", head + "Content-Length: -1\r\n\r\n" + invalid, 400);
    refused("length beyond 64 bits",
            head + "Content-Length: 99999999999999999999999\r\n\r\n" + invalid, 400);
    refused("put", post(invalid).replace("POST", "PUT"), 404);
    refused("path above the root", "GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 404);
    refused("request line without a version", "GET /health\r\n\r\n", 400);
    refused("second version of the protocol", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 400);
    refused("TLS hello", QByteArray::fromHex("16030100c4010000c00303") + QByteArray(200, 'x'), 400);

    // Pipelined: each answered in turn, the health check among them, and nothing after a
    // request the server cannot read.
    const QByteArray health = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    row("pipelined hostile calls",
        post("{") + post(invalid) + post(call("DropTudo", "")) + health +
            post(call("GetPesqCaleProdu", R"("0001")")),
        {{200, -32700}, {200, -32602}, {200, -32601}, {200, noRpc}, {200, 0}});
    row("pipelined, then an unreadable request",
        post(invalid) + "GARBAGE\r\n\r\n" +
            post(call("GetDelCaleProduAno", R"("0001","01","2000-01-01",)" + quoted(year))),
        {{200, -32602}, {400, noRpc}, {0, noRpc}});
    row("pipelined after a refusal",
        post(invalid, "Content-Type: text/plain\r\n") +
            post(call("GetDelCaleProduAno", R"("0001","01","2000-01-01",)" + quoted(year))),
        {{415, noRpc}, {0, noRpc}});

    // Half-closed: what was sent whole is answered, what was cut is refused as incomplete.
    row("half-closed after a whole call", post(invalid), {{200, -32602}}, true);
    row("half-closed after two calls", post(invalid) + post("[1]"), {{200, -32602}, {200, -32600}},
        true);
    row("half-closed inside the body",
        post(call("GetDelCaleProduAno", R"("0001","01","2000-01-01",)" + quoted(year))).chopped(3),
        {{400, noRpc}}, true);
    row("half-closed inside the header", "POST /QMR07700.rdmCaleProd HTTP/1.1\r\nHos",
        {{400, noRpc}}, true);
    row("half-closed inside a chunk", chunkedHead + testsupport::chunked(invalid, 8).chopped(20),
        {{400, noRpc}}, true);
}

} // namespace

QList<QByteArray> writingCalls()
{
    const QByteArray first = quoted(year + "-01-01");
    return {
        call("GetDelCaleProduAno", R"("0001","01","2000-01-01",)" + quoted(year)),
        call("CalculaProducao", R"("0001","03",)" + first + R"(,12,"2000-01-01")"),
        call("GetInsDel", R"("0001","01","0005"," ",)" + first + "," + quoted(year + "-12-01")),
    };
}

void addHostileRows()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<bool>("halfClose");
    QTest::addColumn<QList<Answer>>("answers");
    addGeneratedRows();
    addJsonRows();
    addChangeSetRows();
    addInjectionRows();
    addHttpRows();
}

} // namespace hostile
