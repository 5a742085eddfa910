#pragma once

#include "sim/HubModel.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>

// Reads a hub set from JSON. Every key is checked: an unknown key, a value of the wrong type
// or out of range, or two hubs on one address make the whole set invalid, with a message that
// names the place ("hubs[1].modules[2].level: ...").
class HubSetParser
{
public:
    // The built-in set: a rack hub, a mini hub and a twelve-port hub on 127.0.0.2 to .4.
    static QByteArray defaultJson();

    // Fills hubs; on failure returns false and sets error.
    static bool parse(const QByteArray &json, QVector<HubModel> *hubs, QString *error);

    // Module types whose slot entry has a battery layout.
    static bool isRackBattery(int type) { return type == 6; }
    static bool isMiniBattery(int type) { return type == 22 || type == 23; }
    static bool isTwelveBattery(int type) { return type == 31; }

    // Default blocks for a hub whose identity and modules are known.
    static QByteArray defaultConfig(const HubModel &hub);
    static QByteArray defaultTiming(const HubModel &hub, int index);

private:
    explicit HubSetParser() = default;

    bool fail(const QString &path, const QString &message);
    bool checkKeys(const QJsonObject &o, const QString &path, const QStringList &allowed);
    bool readInt(const QJsonObject &o, const QString &path, const QString &key, qint64 min,
                 qint64 max, int *out);
    bool readUInt(const QJsonObject &o, const QString &path, const QString &key, quint32 *out);
    bool readBool(const QJsonObject &o, const QString &path, const QString &key, bool *out);
    bool readShare(const QJsonObject &o, const QString &path, const QString &key, double *out);
    bool readAddress(const QJsonObject &o, const QString &path, const QString &key, quint32 *out);
    bool readRevision(const QJsonObject &o, const QString &path, const QString &key, int *out);
    bool readIntArray(const QJsonObject &o, const QString &path, const QString &key, int count,
                      int min, int max, int *out);
    bool readHex(const QJsonValue &v, const QString &path, int size, QByteArray *out);
    bool readPatch(const QJsonValue &v, const QString &path, int size, QMap<int, int> *out);

    bool parseHub(const QJsonValue &v, const QString &path, HubModel *hub);
    bool parseBase(const QJsonValue &v, const QString &path, HubModel *hub);
    bool parseModule(const QJsonValue &v, const QString &path, const HubModel &hub, int slot,
                     ModuleModel *m);
    bool parsePack(const QJsonValue &v, const QString &path, PackModel *p);
    bool parseConfig(const QJsonValue &v, const QString &path, HubModel *hub);
    bool parseTiming(const QJsonValue &v, const QString &path, HubModel *hub);
    bool parseTimingRecord(const QJsonValue &v, const QString &path, int index, QByteArray *rec);
    bool parseBaseInfo(const QJsonValue &v, const QString &path, HubModel *hub);
    bool parseFaults(const QJsonValue &v, const QString &path, FaultModel *f);
    bool parseElsewhere(const QJsonValue &v, const QString &path, HubModel *hub);

    QString m_error;
};
