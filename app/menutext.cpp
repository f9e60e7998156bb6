/*
 * Doubles each ampersand, so "A & B" becomes "A && B".
 */
#include "app/menutext.h"

QString literalMenuText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    return escaped;
}
