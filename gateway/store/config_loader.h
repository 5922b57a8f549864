// Loads the configuration snapshot through the configuration utility's own statements.
#pragma once

#include "db/db_connection.h"
#include "gateway/common/config_snapshot.h"

/// Reads the whole configuration over `connection`. Returns false with the reason in
/// `*error` when a statement fails; `*config` is then left unspecified. A parameter the
/// database holds no value for (nor a default of its thread type) keeps its default in ServiceParameters.
bool LoadGatewayConfig(DbConnection& connection, GatewayConfig* config, DbError* error);
