/*
 * Builds the table on the first call and returns the same one afterwards: string ids mapped to the
 * built-in texts, the class name and description included, plus ids 103 to 105; 103 is the sheet
 * title.
 */
#include "atphone/at_phone_strings.h"

const StringTable& ATPhoneStrings() {
  static const StringTable strings{
      {kClassNameString, u"GSM Phone"},
      {kClassInfoString,
       u"Прием и отправка SMS сообщений через GSM телефоны и модемы (Siemens, SonyEricsson, "
       u"Alcatel, Nokia и т.д.), которые поддерживают набор AT команд (стандарт GSM 07.05) и "
       u"соединение по RS232, TCP/IP, USB, IRQ."},
      {103, u"Настройка 'GSM Phone  (AT, GSM 7.05)'"},
      {104, u"Загрузить"},
      {105, u"Сохранить"},
  };
  return strings;
}
