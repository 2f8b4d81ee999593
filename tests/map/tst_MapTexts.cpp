#include "common/AppContext.h"
#include "map/GeocodeXml.h"
#include "map/MapClient.h"
#include "map/MapConfig.h"
#include "map/MapMarker.h"
#include "map/MapUrls.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kKey = QStringLiteral("AIzaSyB-0123456789abcdefghijklmnopqrstu"); // 39 characters

// What the geocoding service sends back for one match, as it indents it.
const QString kOneResult
    = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<GeocodeResponse>\n"
                     " <status>OK</status>\n"
                     " <result>\n"
                     "  <type>street_address</type>\n"
                     "  <formatted_address>Hauptstraße 5, 80331 München, Germany</formatted_address>\n"
                     "  <geometry>\n"
                     "   <location>\n"
                     "    <lat>48.1372</lat>\n"
                     "    <lng>11.5755</lng>\n"
                     "   </location>\n"
                     "   <location_type>ROOFTOP</location_type>\n"
                     "   <viewport>\n"
                     "    <southwest>\n"
                     "     <lat>48.1358</lat>\n"
                     "     <lng>11.5741</lng>\n"
                     "    </southwest>\n"
                     "   </viewport>\n"
                     "  </geometry>\n"
                     " </result>\n"
                     "</GeocodeResponse>\n");

} // namespace

class MapTextsTest : public QObject {
    Q_OBJECT

private slots:
    void addressEncoding_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("street and town") << QStringLiteral("Hauptstraße 5, München")
                                         << "Hauptstra%C3%9Fe%205,%20M%C3%BCnchen";
        QTest::newRow("umlaut") << QStringLiteral("ä") << "%C3%A4";
        QTest::newRow("euro sign is kept") << QStringLiteral("5 €") << "5%20%E2%82%AC";
        QTest::newRow("outside the basic plane") << QStringLiteral("\U0001D11E") << "%F0%9D%84%9E";
        QTest::newRow("unreserved and comma pass") << "AZaz09-._~,"
                                                   << "AZaz09-._~,";
        QTest::newRow("ampersand cannot add a parameter") << "a&key=x"
                                                          << "a%26key%3Dx";
        QTest::newRow("hash cannot end the query") << "Nr. 5#2"
                                                   << "Nr.%205%232";
        QTest::newRow("percent") << "100%"
                                 << "100%25";
        QTest::newRow("plus is no blank") << "1+2"
                                          << "1%2B2";
        QTest::newRow("slash question mark") << "a/b?c"
                                             << "a%2Fb%3Fc";
        QTest::newRow("line break and tab") << "a\r\n\tb"
                                            << "a%0D%0A%09b";
        QTest::newRow("quote and angle brackets") << "\"<x>\""
                                                  << "%22%3Cx%3E%22";
        QTest::newRow("empty") << ""
                               << "";
    }

    void addressEncoding()
    {
        QFETCH(QString, address);
        QFETCH(QString, encoded);
        QCOMPARE(MapUrls::UrlEncodeText(address), encoded);
    }

    void staticMapUrl_data()
    {
        QTest::addColumn<QString>("centre");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<QString>("mapType");
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<QString>("afterHost");
        const QString incident = MapMarker::fragment(QStringLiteral("48.1,11.5"), 65280, QStringLiteral("E"));
        QTest::newRow("incident") << "48.1,11.5" << 16 << "roadmap" << QStringList { incident }
                                  << "/maps/api/staticmap?sensor=false&format=jpg&center=48.1,11.5&zoom=16"
                                     "&size=640x640&maptype=roadmap&markers=color:0x00FF00%7Clabel:E%7C48.1,11.5&key="
                + kKey;
        QTest::newRow("no markers") << "0,0" << 0 << "terrain" << QStringList {}
                                    << "/maps/api/staticmap?sensor=false&format=jpg&center=0,0&zoom=0"
                                       "&size=640x640&maptype=terrain&key="
                + kKey;
        QTest::newRow("two markers in order")
            << "-33.5,151.25" << 12 << "hybrid"
            << QStringList { QStringLiteral("&markers=A"), QStringLiteral("&markers=B") }
            << "/maps/api/staticmap?sensor=false&format=jpg&center=-33.5,151.25&zoom=12"
               "&size=640x640&maptype=hybrid&markers=A&markers=B&key="
                + kKey;
        QTest::newRow("centre that is no coordinate") << "abc,def" << 16 << "roadmap" << QStringList {}
                                                      << "/maps/api/staticmap?sensor=false&format=jpg&center=abc,def"
                                                         "&zoom=16&size=640x640&maptype=roadmap&key="
                + kKey;
        QTest::newRow("centre with delimiters stays in its parameter")
            << "1&zoom=3,2#" << 16 << "roadmap" << QStringList {}
            << "/maps/api/staticmap?sensor=false&format=jpg&center=1%26zoom%3D3,2%23"
               "&zoom=16&size=640x640&maptype=roadmap&key="
                + kKey;
    }

    void staticMapUrl()
    {
        QFETCH(QString, centre);
        QFETCH(int, zoom);
        QFETCH(QString, mapType);
        QFETCH(QStringList, markers);
        QFETCH(QString, afterHost);
        const QString host = QStringLiteral("https://maps.example.net");
        QCOMPARE(MapUrls::staticMapUrl(host, centre, zoom, mapType, markers, kKey), host + afterHost);
    }

    void geocodeUrl()
    {
        QCOMPARE(MapUrls::geocodeUrl(
                     QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("Hauptstraße 5, München"), kKey),
            QStringLiteral("http://127.0.0.1:8080/maps/api/geocode/xml?&sensor=false&address="
                           "Hauptstra%C3%9Fe%205,%20M%C3%BCnchen&key=")
                + kKey);
        QCOMPARE(MapUrls::geocodeUrl(QStringLiteral("h"), QString(), QString()),
            QStringLiteral("h/maps/api/geocode/xml?&sensor=false&address=&key="));
    }

    void colorToHex_data()
    {
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("hex");
        QTest::newRow("green") << 65280 << "00FF00";
        QTest::newRow("0x123456") << 0x123456 << "123456";
        QTest::newRow("255") << 255 << "0000FF";
        QTest::newRow("only 24 bits count") << 0x1234567 << "234567";
        QTest::newRow("black") << 0 << "000000";
        QTest::newRow("white") << 0xFFFFFF << "FFFFFF";
        QTest::newRow("uppercase") << 0xABCDEF << "ABCDEF";
        QTest::newRow("-1") << -1 << "0000FF";
        QTest::newRow("most negative") << std::numeric_limits<int>::min() << "000000";
    }

    void colorToHex()
    {
        QFETCH(int, color);
        QFETCH(QString, hex);
        QCOMPARE(MapMarker::ColorToHex(color), hex);
    }

    void markerFragments_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("incident") << "48.1,11.5" << 65280 << "E"
                                  << "&markers=color:0x00FF00%7Clabel:E%7C48.1,11.5";
        QTest::newRow("first character only") << "1,2" << 0xFF0000 << "EFG"
                                              << "&markers=color:0xFF0000%7Clabel:E%7C1,2";
        QTest::newRow("empty label") << "1,2" << 255 << ""
                                     << "&markers=color:0x0000FF%7Clabel:%7C1,2";
        QTest::newRow("negative position") << "-33.5,-70.25" << 65280 << "1"
                                           << "&markers=color:0x00FF00%7Clabel:1%7C-33.5,-70.25";
        QTest::newRow("label that would end the parameter") << "1,2" << 0 << "&x"
                                                            << "&markers=color:0x000000%7Clabel:%26%7C1,2";
        QTest::newRow("position with delimiters") << "1&a=b,2" << 0 << "E"
                                                  << "&markers=color:0x000000%7Clabel:E%7C1%26a%3Db,2";
    }

    void markerFragments()
    {
        QFETCH(QString, position);
        QFETCH(int, color);
        QFETCH(QString, label);
        QFETCH(QString, fragment);
        QCOMPARE(MapMarker::fragment(position, color, label), fragment);
    }

    void xmlTagValue_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::newRow("indented on its own lines") << "<location>\r\n    <lat>48.1372</lat>\r\n</location>"
                                                   << "location"
                                                   << "<lat>48.1372</lat>";
        QTest::newRow("blanks and line breaks around") << "<lat>\n   48.1372  \r\n </lat>"
                                                       << "lat"
                                                       << "48.1372";
        QTest::newRow("first of two") << "<lat>1</lat><lat>2</lat>"
                                      << "lat"
                                      << "1";
        QTest::newRow("no closing tag runs to the end") << "x<lat> 7 "
                                                        << "lat"
                                                        << "7";
        QTest::newRow("no opening tag") << "<status>ZERO_RESULTS</status>"
                                        << "lat"
                                        << "";
        QTest::newRow("attributes do not match") << "<lat unit=\"deg\">5</lat>"
                                                 << "lat"
                                                 << "";
        QTest::newRow("case matters") << "<LAT>5</LAT>"
                                      << "lat"
                                      << "";
        QTest::newRow("longer tag name does not match") << "<location_type>ROOFTOP</location_type>"
                                                        << "location"
                                                        << "";
        QTest::newRow("empty element") << "<lat></lat>"
                                       << "lat"
                                       << "";
        QTest::newRow("empty text") << ""
                                    << "lat"
                                    << "";
    }

    void xmlTagValue()
    {
        QFETCH(QString, xml);
        QFETCH(QString, tag);
        QFETCH(QString, value);
        QCOMPARE(GeocodeXml::GetXmlTagValue(xml, tag), value);
    }

    // What each kind of answer gets: a coordinate text only from a location with two numbers in range.
    void locationOfAnswer_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<QString>("coordinates"); // empty: nothing found
        QTest::newRow("one result") << kOneResult << "48.1372,11.5755";
        QString two = kOneResult;
        two.replace(QStringLiteral("</result>"),
            QStringLiteral("</result>\n <result><geometry><location><lat>1</lat><lng>2</lng></location>"
                           "</geometry></result>"));
        QTest::newRow("first of two results") << two << "48.1372,11.5755";
        QTest::newRow("negative numbers") << "<location><lat>-33.8688</lat><lng>-151.2093</lng></location>"
                                          << "-33.8688,-151.2093";
        QTest::newRow("nothing found") << "<GeocodeResponse><status>ZERO_RESULTS</status></GeocodeResponse>"
                                       << "";
        QTest::newRow("request refused")
            << "<GeocodeResponse><status>REQUEST_DENIED</status><error_message>The provided API key is invalid."
               "</error_message></GeocodeResponse>"
            << "";
        QTest::newRow("lat missing") << "<location><lng>11.5</lng></location>"
                                     << "";
        QTest::newRow("lat not a number") << "<location><lat>north</lat><lng>11.5</lng></location>"
                                          << "";
        QTest::newRow("lat with a comma") << "<location><lat>48,1</lat><lng>11.5</lng></location>"
                                          << "";
        QTest::newRow("lat beyond the pole") << "<location><lat>95</lat><lng>11.5</lng></location>"
                                             << "";
        QTest::newRow("lng beyond 180") << "<location><lat>45</lat><lng>181</lng></location>"
                                        << "";
        QTest::newRow("not XML at all") << "\xff\xfe garbage"
                                        << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void locationOfAnswer()
    {
        QFETCH(QString, xml);
        QFETCH(QString, coordinates);
        QCOMPARE(GeocodeXml::findLocation(xml).value_or(QString()), coordinates);
    }

    void mapConfig_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("canSend");
        const QString google = QStringLiteral("https://maps.googleapis.com");
        QTest::newRow("empty file") << "" << google << "" << false;
        QTest::newRow("key only") << "key=" + kKey + "\r\n" << google << kKey << true;
        QTest::newRow("local host, no key") << "host=http://127.0.0.1:8080/\r\n"
                                            << "http://127.0.0.1:8080"
                                            << "" << true;
        QTest::newRow("both, LF, blanks, comments, other keys")
            << "# map service\n; old\n  HOST = http://maps.local:81 \nproxy=x\nkey = abc \n"
            << "http://maps.local:81"
            << "abc" << true;
        QTest::newRow("empty host keeps the default") << "host=\nkey=" << google << "" << false;
        QTest::newRow("line without equals sign") << "garbage\nkey=k" << google << "k" << true;
    }

    void mapConfig()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(QString, key);
        QFETCH(bool, canSend);
        const MapConfig config = MapConfig::parse(text);
        QCOMPARE(config.host, host);
        QCOMPARE(config.key, key);
        QCOMPARE(config.canSend(), canSend);
    }

    void mapConfigFromDataFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(MapConfig::read(dir.path()).host, QStringLiteral("https://maps.googleapis.com"));
        QCOMPARE(MapConfig::read(QString()).canSend(), false);
        QFile file(dir.filePath(QStringLiteral("map.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("host=http://127.0.0.1:9\r\nkey=K\xe4y\r\n"); // Windows-1252 like every data file
        file.close();
        const MapConfig config = MapConfig::read(dir.path());
        QCOMPARE(config.host, QStringLiteral("http://127.0.0.1:9"));
        QCOMPARE(config.key, QStringLiteral("Käy"));
    }

    void proxyFromSettings_data()
    {
        QTest::addColumn<int>("useProxy");
        QTest::addColumn<int>("authRequired");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("user");
        QTest::newRow("off") << 0 << 1 << int(QNetworkProxy::NoProxy) << "";
        QTest::newRow("only exactly 1 is on") << 2 << 1 << int(QNetworkProxy::NoProxy) << "";
        QTest::newRow("on, no login") << 1 << 0 << int(QNetworkProxy::HttpProxy) << "";
        QTest::newRow("on with login") << 1 << 1 << int(QNetworkProxy::HttpProxy) << "wache";
    }

    void proxyFromSettings()
    {
        QFETCH(int, useProxy);
        QFETCH(int, authRequired);
        QFETCH(int, type);
        QFETCH(QString, user);
        Settings settings;
        settings.UseProxy = static_cast<qint16>(useProxy);
        settings.ProxyServer = QStringLiteral("proxy.stadt.local");
        settings.ProxyPort = 3128;
        settings.ProxyAuthRequired = static_cast<qint16>(authRequired);
        settings.ProxyLogin = QStringLiteral("wache");
        settings.ProxyPassword = QStringLiteral("geheim");
        const QNetworkProxy proxy = MapClient::proxyFor(settings);
        QCOMPARE(int(proxy.type()), type);
        QCOMPARE(proxy.user(), user);
        if (type == int(QNetworkProxy::HttpProxy)) {
            QCOMPARE(proxy.hostName(), settings.ProxyServer);
            QCOMPARE(proxy.port(), quint16(3128));
            QCOMPARE(proxy.password(), user.isEmpty() ? QString() : settings.ProxyPassword);
        }
    }
};

QTEST_GUILESS_MAIN(MapTextsTest)
#include "tst_MapTexts.moc"
