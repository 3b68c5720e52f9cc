#pragma once

// A scripted FTP peer for what no real server does on demand.
#include "support/homenet/endlesswriter.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace zelvo::test {

using namespace Qt::StringLiterals;

// An FTP peer that answers from a script: each command's verb picks its
// raw reply. PASV opens a data port; MLSD and LIST answer 150 and then
// either send `listing` and 226, or stall with the data connection open.
class ScriptedFtp : public QObject {
public:
    QByteArray greeting = "220 ready\r\n";
    QHash<QString, QByteArray> replies;
    QByteArray listing;
    bool stallListing = false;
    QStringList received;
    QByteArray storReply = "150 go\r\n";
    bool dropUpload = false;
    // Hostile answers: the reply to the verb `endlessReplyTo` (its scripted
    // start) goes on with `endlessControl` for ever; MLSD and LIST send
    // `endlessData` for ever; either one byte every `everyMs` when set.
    QString endlessReplyTo;
    QByteArray endlessControl;
    QByteArray endlessData;
    int everyMs = 0;

    ScriptedFtp()
    {
        _control.listen(QHostAddress::LocalHost, 0);
        connect(&_control, &QTcpServer::newConnection, this, [this] {
            _client = _control.nextPendingConnection();
            _client->write(greeting);
            connect(_client, &QIODevice::readyRead, this, &ScriptedFtp::onCommands);
        });
    }
    quint16 port() const { return _control.serverPort(); }

private:
    void onCommands()
    {
        while (_client->canReadLine()) {
            const QString line = QString::fromUtf8(_client->readLine()).trimmed();
            received << line;
            const QString verb = line.section(u' ', 0, 0).toUpper();
            if (verb == endlessReplyTo) {
                _client->write(replies.value(verb));
                new EndlessWriter(_client, endlessControl, everyMs);
                return;
            }
            if (verb == u"PASV"_s) {
                auto *data = new QTcpServer(this);
                data->listen(QHostAddress::LocalHost, 0);
                connect(data, &QTcpServer::newConnection, this, [this, data] {
                    _data = data->nextPendingConnection();
                    if (_dropNext)
                        _data->abort();
                });
                const quint16 p = data->serverPort();
                _client->write(u"227 Entering Passive Mode (127,0,0,1,%1,%2)\r\n"_s.arg(p / 256).arg(p % 256).toUtf8());
            } else if (verb == u"STOR"_s) {
                _client->write(storReply);
                // A server that drops the upload: the data connection ends at once.
                if (dropUpload && _data)
                    _data->abort();
                else if (dropUpload)
                    _dropNext = true;
            } else if (verb == u"MLSD"_s || verb == u"LIST"_s) {
                _client->write("150 listing\r\n");
                if (!endlessData.isEmpty()) {
                    QTimer::singleShot(50, this, [this] {
                        if (_data)
                            new EndlessWriter(_data, endlessData, everyMs);
                    });
                } else if (!stallListing) {
                    QTimer::singleShot(50, this, [this] {
                        if (_data) {
                            _data->write(listing);
                            _data->disconnectFromHost();
                        }
                        _client->write("226 done\r\n");
                    });
                }
            } else {
                _client->write(replies.value(verb, "500 unknown\r\n"));
            }
        }
    }

    QTcpServer _control;
    QTcpSocket *_client = nullptr;
    QPointer<QTcpSocket> _data;
    bool _dropNext = false;
};

} // namespace zelvo::test
