// The gateway's services (threads of types 7 to 14): their list, their switches and the
// settings of the messages and client access services.
#pragma once

#include <string>
#include <vector>

#include "configdb/config_records.h"
#include "db/db_connection.h"


/// Settings of the messages service (type 7). Flags are 0 or 1.
struct MessagesServiceSettings {
  int send_from_db = 0;
  int send_from_db_time = 0;    // seconds between scans
  int send_timeout = 0;         // minutes in the queue; also the send queue's SendMsgMaxTime
  int save_time = 0;            // days kept, 0 = without limit
  int save_del_unreaded = 0;
  int recv_concat_timeout = 0;  // seconds
};

/// Settings of the client access service (type 8).
struct ClientsServiceSettings {
  int send_max_part_msg = 0;
  int tcpip_port = 0;  // kept on the network thread, not on the service's own
};

/// Every service thread in the database's order. Returns false with the reason in `*error`.
bool LoadServices(DbConnection& connection, std::vector<ServiceEntry>* services,
                  DbError* error);

/// The type of thread `id`, which chooses its dialog.
bool LoadServiceType(DbConnection& connection, int id, int* type_id, DbError* error);

/// Whether service `id` is switched on (TH_ENABLED not 0).
bool LoadServiceEnabled(DbConnection& connection, int id, bool* enabled, DbError* error);

/// Switches service `id` on or off in a transaction of its own.
bool SaveServiceEnabled(DbConnection& connection, int id, bool enabled, DbError* error);

/// Reads the messages service settings of thread `id`; a missing or non-numeric value fails.
bool LoadMessagesSettings(DbConnection& connection, int id, MessagesServiceSettings* settings,
                          DbError* error);

/// Writes the messages service settings of thread `id`, and the send timeout also to the send
/// queue thread, in one transaction. Returns false with the reason; nothing is written then.
bool SaveMessagesSettings(DbConnection& connection, int id,
                          const MessagesServiceSettings& settings, DbError* error);

/// Reads the client access settings of thread `id` (the port from the network thread).
bool LoadClientsSettings(DbConnection& connection, int id, ClientsServiceSettings* settings,
                         DbError* error);

/// Writes the client access settings in one transaction.
bool SaveClientsSettings(DbConnection& connection, int id,
                         const ClientsServiceSettings& settings, DbError* error);
