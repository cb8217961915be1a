#pragma once

#include "link/exchange.h"

#include <QString>
#include <QStringList>

// What the operator reads about an exchange, in the program's language: the traffic log and the
// status bar say it in the same words.

// "测量", "读参数", "写参数", "改地址", "读地址", "主动上传"; empty for unsolicited bytes.
QString requestKindText(lux::RequestKind kind);

// "正常" (a confirmed write "已确认"), "异常码 02 非法数据地址", "校验错误", "应答不符", "无应答",
// "未请求"; empty while open.
QString outcomeText(lux::RequestKind kind, lux::Outcome outcome, quint8 exceptionCode);

// Every text the two above can give, in the language in force: for sizing what shows them.
QStringList everyRequestKindText();
QStringList everyOutcomeText();

// Stable English words for exported files: "measurement", "parameter-read", ...
QString requestKindWord(lux::RequestKind kind);
