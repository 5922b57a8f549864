// Every SQL statement the configuration utility sends, in one place. The gateway service reads
// what these write, so the texts are part of its contract: each is kept exactly, blanks and
// line breaks included, with every value bound by name (":pName") and never pasted in.
// The setup ID of every statement is 1.
#pragma once

#include <array>
#include <string_view>

namespace setup_sql {

// Version.

/// Schema version row
inline constexpr std::string_view V1 = "SELECT VERSION FROM VERSIONS WHERE TASK='DATABASE'";

// Threads: devices and services.

/// Device threads (:pThreadType 5)
inline constexpr std::string_view TH1 =
    "SELECT ID, NAME, TH_ENABLED FROM THREADS\n"
    "WHERE SETUP_ID=:pSetupID AND TYPE_ID=:pThreadType";

/// One device
inline constexpr std::string_view TH2 =
    "SELECT NAME, TH_ENABLED FROM THREADS\n"
    "WHERE SETUP_ID=:pSetupID AND ID=:pID";

/// Name of a module's device
inline constexpr std::string_view TH3 =
    "SELECT NAME FROM THREADS\n"
    "WHERE SETUP_ID=:pSetupID AND ID=:pThreadID";

/// Thread name clash
inline constexpr std::string_view TH4 =
    "SELECT ID FROM THREADS WHERE NAME=:pName AND SETUP_ID=:pSetupID";

/// Largest thread ID and THREAD_NO
inline constexpr std::string_view TH5 =
    "SELECT MAX(ID) as MAXID, MAX(THREAD_NO) as MAXNO FROM THREADS";

/// New device thread (:pTypeID 5, :pParentID 3)
inline constexpr std::string_view TH6 =
    " INSERT INTO THREADS (SETUP_ID,ID,TYPE_ID,NAME,PARENT_ID,THREAD_NO,TH_ENABLED)\n"
    " VALUES(:pSetupID,:pMaxID,:pTypeID,:pName,:pParentID,:pMaxNo,:pEnabled)";

/// Rename or switch a device
inline constexpr std::string_view TH7 =
    "UPDATE THREADS SET NAME=:pName,TH_ENABLED=:pEnabled WHERE ID=:pID";

/// A device's parameters
inline constexpr std::string_view TH8 = "DELETE FROM TH_PARAMETERS WHERE THREAD_ID=:pID";

/// The device thread itself
inline constexpr std::string_view TH9 = "DELETE FROM THREADS WHERE ID=:pID";

/// Services list
inline constexpr std::string_view TH10 =
    "SELECT ID, TYPE_ID, NAME, TH_ENABLED\n"
    "FROM THREADS\n"
    "WHERE TYPE_ID > 6";

/// Type of one service
inline constexpr std::string_view TH11 = "SELECT TYPE_ID FROM THREADS WHERE ID=:pID";

/// Service switch, read
inline constexpr std::string_view TH12 = "SELECT TH_ENABLED FROM THREADS WHERE ID=:pID";

/// Service switch, write
inline constexpr std::string_view TH13 = "UPDATE THREADS SET TH_ENABLED=:pEnabled WHERE ID=:pID";

// Thread parameters (see thread_parameters.h).

/// A thread's own value of a named parameter
inline constexpr std::string_view P1 =
    "SELECT THA.ATTR_TYPE_ID, THP.VALUE_INT, THP.VALUE_CHAR\n"
    "FROM TH_PARAMETERS THP, TH_ATTRIBUTES THA\n"
    "WHERE THP.SETUP_ID=:pSetupID\n"
    "  AND THP.THREAD_ID=:pThreadID\n"
    "  AND THA.ID=THP.ATTR_ID\n"
    "  AND RTRIM(THA.NAME)=:pAttrName";

/// Default of a named parameter for the thread's type
inline constexpr std::string_view P2 =
    "SELECT THA.ATTR_TYPE_ID, THO.VALUE_INT, THO.VALUE_CHAR\n"
    "FROM TH_OPTIONS THO, THREADS T, TH_ATTRIBUTES THA\n"
    "WHERE T.SETUP_ID=:pSetupID\n"
    "  AND T.ID=:pThreadID\n"
    "  AND THO.TYPE_ID=T.TYPE_ID\n"
    "  AND THA.ID=THO.ATTR_ID\n"
    "  AND THA.NAME=:pAttrName";

/// Attribute ID and kind by name
inline constexpr std::string_view P3 =
    "SELECT ID, ATTR_TYPE_ID FROM TH_ATTRIBUTES WHERE NAME=:pName";

/// A thread's type
inline constexpr std::string_view P4 = "SELECT TYPE_ID FROM THREADS WHERE ID=:pThreadID";

/// Whether the thread already holds a value
inline constexpr std::string_view P5 =
    "SELECT VALUE_INT, VALUE_CHAR FROM TH_PARAMETERS\n"
    "WHERE SETUP_ID=:pSetupID AND THREAD_ID=:pThreadID AND ATTR_ID=:pAttrID";

/// First value of a thread parameter
inline constexpr std::string_view P6 =
    "INSERT INTO TH_PARAMETERS (SETUP_ID,THREAD_ID,ATTR_ID,TYPE_ID,VALUE_INT,VALUE_CHAR)\n"
    "VALUES (:pSetupID,:pThreadID,:pAttrID,:pTypeID,:pValueInt,:pValueChar)";

/// Later values of a thread parameter
inline constexpr std::string_view P7 =
    "UPDATE TH_PARAMETERS SET VALUE_INT=:pValueInt, VALUE_CHAR=:pValueChar\n"
    "WHERE SETUP_ID=:pSetupID AND THREAD_ID=:pThreadID AND ATTR_ID=:pAttrID AND TYPE_ID=:pTypeID";

// Modules.

/// Usable modules under a device node
inline constexpr std::string_view M1 =
    "SELECT ID, NAME, NUM, ENABLED, BLANK FROM SMS_MODULES\n"
    "WHERE THREAD_ID=:pThreadID AND BLANK=0 ORDER BY NUM";

/// Every position of a device
inline constexpr std::string_view M2 =
    "SELECT ID, NUM, BLANK FROM SMS_MODULES\n"
    "WHERE THREAD_ID=:pThreadID ORDER BY NUM";

/// One module
inline constexpr std::string_view M3 =
    "SELECT THREAD_ID, NAME, NUM, ENABLED, SMSC_PHONE FROM SMS_MODULES\n"
    "WHERE ID=:pID";

/// Save a module
inline constexpr std::string_view M4 =
    "UPDATE SMS_MODULES \n"
    " SET NAME=:pName, \n"
    " ENABLED=:pEnabled, \n"
    " SMSC_PHONE=:pSMSCPhone\n"
    "WHERE ID=:pID";

/// One position of a new device
inline constexpr std::string_view M5 =
    "INSERT INTO SMS_MODULES (THREAD_ID,NUM,NAME,ENABLED,BLANK)\n"
    "VALUES(:pThreadID,:pNum,:pName,:pEnabled,:pBlank)";

/// A new device's usable modules into default rule 1 (both directions bound alike)
inline constexpr std::string_view M6 =
    " INSERT INTO SMS_MODULES_RULES (RULE_ID,MODULE_ID,DIRECTION,ORDER_NUM) \n"
    " SELECT 1, ID AS MODULE_ID,:pDirection1,"
    "(SELECT COUNT(*) FROM SMS_MODULES_RULES WHERE RULE_ID=1 AND DIRECTION=:pDirection2)"
    "+ID AS ORDER_NUM \n"
    " FROM SMS_MODULES WHERE THREAD_ID=:pThreadID AND BLANK=0 ";

/// Mark a position in use or not
inline constexpr std::string_view M7 = "UPDATE SMS_MODULES SET BLANK=:pBlank WHERE ID=:pModuleID";

/// All usable modules (picker)
inline constexpr std::string_view M8 =
    "SELECT M.ID,M.NAME,M.NUM, M.ENABLED, TH.NAME AS TH_NAME, TH.TH_ENABLED\n"
    "FROM SMS_MODULES AS M, THREADS AS TH\n"
    "WHERE M.THREAD_ID=TH.ID AND BLANK=0 \n"
    "ORDER BY M.NUM";

/// Rule links of a device's modules
inline constexpr std::string_view M9 =
    "DELETE FROM SMS_MODULES_RULES\n"
    "WHERE MODULE_ID IN (SELECT ID FROM SMS_MODULES WHERE THREAD_ID=:pID)";

/// A device's modules
inline constexpr std::string_view M10 = "DELETE FROM SMS_MODULES WHERE THREAD_ID=:pID";

/// Modules of a rule
inline constexpr std::string_view M11 =
    "SELECT M.ID,M.NAME,M.NUM, M.ENABLED, TH.NAME AS TH_NAME, TH.TH_ENABLED,MR.ORDER_NUM\n"
    "FROM SMS_MODULES AS M, THREADS AS TH, SMS_MODULES_RULES AS MR\n"
    "WHERE M.THREAD_ID=TH.ID AND M.ID=MR.MODULE_ID AND MR.RULE_ID=:pID\n"
    "AND MR.DIRECTION=:pDirection AND M.BLANK=0";

// Send and receive rules.

/// One send rule
inline constexpr std::string_view R1 =
    "SELECT NAME, PREFIX, ENABLED\n"
    "FROM SMS_SEND_RULES WHERE ID=:pID";

/// Send rule clash (same prefix or name)
inline constexpr std::string_view R2 =
    "SELECT ID FROM SMS_SEND_RULES\n"
    "WHERE PREFIX=:pPrefix OR NAME=:pName";

/// New send rule
inline constexpr std::string_view R3 =
    "INSERT INTO SMS_SEND_RULES (NAME,PREFIX,ENABLED)\n"
    "VALUES (:pName,:pPrefix,:pEnabled)";

/// ID of a new send rule
inline constexpr std::string_view R4 =
    "SELECT ID FROM SMS_SEND_RULES\n"
    "WHERE NAME=:pName";

/// Save a send rule
inline constexpr std::string_view R5 =
    "UPDATE SMS_SEND_RULES\n"
    "SET NAME=:pName,PREFIX=:pPrefix,ENABLED=:pEnabled\n"
    "WHERE ID=:pID";

/// All send rules
inline constexpr std::string_view R6 = "SELECT ID, NAME, PREFIX, ENABLED FROM SMS_SEND_RULES AS SR";

/// Delete a send rule
inline constexpr std::string_view R7 = "DELETE FROM SMS_SEND_RULES WHERE ID=:pID";

/// One receive rule
inline constexpr std::string_view R8 =
    "SELECT NAME, PREFIX, BODY, ENABLED\n"
    "FROM SMS_RECV_RULES WHERE ID=:pID";

/// Receive rule clash (same prefix and body, or name)
inline constexpr std::string_view R9 =
    "SELECT ID FROM SMS_RECV_RULES\n"
    "WHERE (PREFIX=:pPrefix AND BODY=:pBody) OR NAME=:pName";

/// New receive rule
inline constexpr std::string_view R10 =
    "INSERT INTO SMS_RECV_RULES (NAME,PREFIX,BODY,ENABLED)\n"
    "VALUES (:pName,:pPrefix,:pBody,:pEnabled)";

/// ID of a new receive rule
inline constexpr std::string_view R11 =
    "SELECT ID FROM SMS_RECV_RULES\n"
    "WHERE NAME=:pName";

/// Save a receive rule
inline constexpr std::string_view R12 =
    "UPDATE SMS_RECV_RULES\n"
    "SET NAME=:pName,PREFIX=:pPrefix,BODY=:pBody,ENABLED=:pEnabled\n"
    "WHERE ID=:pID";

/// All receive rules
inline constexpr std::string_view R13 =
    "SELECT ID, NAME, PREFIX, BODY, ENABLED FROM SMS_RECV_RULES AS RR";

/// Delete a receive rule
inline constexpr std::string_view R14 = "DELETE FROM SMS_RECV_RULES WHERE ID=:pID";

/// Send rules of a user (:pDirection 0)
inline constexpr std::string_view R15User =
    "SELECT ID, NAME, PREFIX, ENABLED\n"
    "FROM SMS_SEND_RULES AS SR, SMS_USERS_RULES AS UR\n"
    "WHERE SR.ID=UR.RULE_ID AND UR.USER_ID=:pID\n"
    "AND UR.DIRECTION=:pDirection";

/// Send rules of a module (:pDirection 0)
inline constexpr std::string_view R15Module =
    "SELECT ID, NAME, PREFIX, ENABLED\n"
    "FROM SMS_SEND_RULES AS SR, SMS_MODULES_RULES AS MR\n"
    "WHERE SR.ID=MR.RULE_ID AND MR.MODULE_ID=:pID\n"
    "AND MR.DIRECTION=:pDirection";

/// Send rules of an action (:pDirection 0)
inline constexpr std::string_view R15Action =
    "SELECT ID, NAME, PREFIX, ENABLED\n"
    "FROM SMS_SEND_RULES AS RR, SMS_ACTIONS_RULES AS AR\n"
    "WHERE RR.ID=AR.RULE_ID AND AR.ACTION_ID=:pID\n"
    "AND AR.DIRECTION=:pDirection";

/// Receive rules of a user (:pDirection 1)
inline constexpr std::string_view R16User =
    "SELECT ID, NAME, PREFIX, BODY, ENABLED\n"
    "FROM SMS_RECV_RULES AS RR, SMS_USERS_RULES AS UR\n"
    "WHERE RR.ID=UR.RULE_ID AND UR.USER_ID=:pID\n"
    "AND UR.DIRECTION=:pDirection";

/// Receive rules of a module (:pDirection 1)
inline constexpr std::string_view R16Module =
    "SELECT ID, NAME, PREFIX, BODY, ENABLED\n"
    "FROM SMS_RECV_RULES AS RR, SMS_MODULES_RULES AS MR\n"
    "WHERE RR.ID=MR.RULE_ID AND MR.MODULE_ID=:pID\n"
    "AND MR.DIRECTION=:pDirection";

/// Receive rules of an action (:pDirection 1)
inline constexpr std::string_view R16Action =
    "SELECT ID, NAME, PREFIX, BODY, ENABLED\n"
    "FROM SMS_RECV_RULES AS RR, SMS_ACTIONS_RULES AS AR\n"
    "WHERE RR.ID=AR.RULE_ID AND AR.ACTION_ID=:pID\n"
    "AND AR.DIRECTION=:pDirection";

// Users.

/// One user
inline constexpr std::string_view U1 =
    "SELECT NAME, TITLE, ENABLED, PASSWORD, RIGHTS, LAST_LOGIN, TOTAL_SEND, TOTAL_RECV\n"
    "FROM SMS_USERS WHERE ID=:pID";

/// User clash and ID of a new user
inline constexpr std::string_view U2 =
    "SELECT ID FROM SMS_USERS\n"
    "WHERE NAME=:pName";

/// New user
inline constexpr std::string_view U3 =
    "INSERT INTO SMS_USERS (NAME,TITLE,PASSWORD,ENABLED,RIGHTS)\n"
    "VALUES(:pName,:pTitle,:pPassword,:pEnabled,:pRights)";

/// Save a user
inline constexpr std::string_view U4 =
    "UPDATE SMS_USERS SET NAME=:pName,TITLE=:pTitle,\n"
    "PASSWORD=:pPassword,ENABLED=:pEnabled,RIGHTS=:pRights\n"
    "WHERE ID=:pID";

/// Delete a user
inline constexpr std::string_view U5 =
    "DELETE FROM SMS_USERS\n"
    "WHERE ID=:pID";

/// All users
inline constexpr std::string_view U6 = " SELECT ID, NAME, TITLE, ENABLED FROM SMS_USERS";

/// Users of a rule
inline constexpr std::string_view U7 =
    "SELECT U.ID, U.NAME, U.TITLE, U.ENABLED, R.ORDER_NUM\n"
    "FROM SMS_USERS AS U, SMS_USERS_RULES AS R\n"
    "WHERE U.ID=R.USER_ID AND R.RULE_ID=:pID\n"
    "AND R.DIRECTION=:pDirection";

// Link rows: an embedded list is saved by deleting the owner's links of one direction
// and inserting one row per entry, :pOrder being its 0-based position.

/// A rule's user links of one direction
inline constexpr std::string_view L1 =
    "DELETE FROM SMS_USERS_RULES\n"
    "WHERE RULE_ID=:pID AND DIRECTION=:pDirection";

/// A user's rule links of one direction
inline constexpr std::string_view L2 =
    "DELETE FROM SMS_USERS_RULES\n"
    "WHERE USER_ID=:pID AND DIRECTION=:pDirection";

/// A rule's module links of one direction
inline constexpr std::string_view L3 =
    "DELETE FROM SMS_MODULES_RULES\n"
    "WHERE RULE_ID=:pID AND DIRECTION=:pDirection";

/// A module's rule links of one direction
inline constexpr std::string_view L4 =
    "DELETE FROM SMS_MODULES_RULES\n"
    "WHERE MODULE_ID=:pID AND DIRECTION=:pDirection";

/// A rule's action links of one direction
inline constexpr std::string_view L5 =
    "DELETE FROM SMS_ACTIONS_RULES\n"
    "WHERE RULE_ID=:pID AND DIRECTION=:pDirection";

/// An action's rule links of one direction
inline constexpr std::string_view L6 =
    "DELETE FROM SMS_ACTIONS_RULES\n"
    "WHERE ACTION_ID=:pID AND DIRECTION=:pDirection";

/// One user link
inline constexpr std::string_view L7 =
    "INSERT INTO SMS_USERS_RULES (RULE_ID,USER_ID,DIRECTION,ORDER_NUM)\n"
    "VALUES(:pRuleID,:pUserID,:pDirection,:pOrder)";

/// One module link
inline constexpr std::string_view L8 =
    "INSERT INTO SMS_MODULES_RULES (RULE_ID,MODULE_ID,DIRECTION,ORDER_NUM)\n"
    "VALUES(:pRuleID,:pModuleID,:pDirection,:pOrder)";

/// One action link
inline constexpr std::string_view L9 =
    "INSERT INTO SMS_ACTIONS_RULES (RULE_ID,ACTION_ID,DIRECTION)\n"
    "VALUES(:pRuleID,:pActionID,:pDirection)";

/// A task's action links
inline constexpr std::string_view L10 =
    "DELETE FROM SMS_ACTIONS_TASKS\n"
    "WHERE TASK_ID=:pID";

/// One task link
inline constexpr std::string_view L11 =
    "INSERT INTO SMS_ACTIONS_TASKS (TASK_ID,ACTION_ID)\n"
    "VALUES(:pTaskID,:pActionID)";

/// A user's rule links, both directions
inline constexpr std::string_view L12 =
    "DELETE FROM SMS_USERS_RULES\n"
    "WHERE USER_ID=:pID";

/// An action's rule links, both directions
inline constexpr std::string_view L13 =
    "DELETE FROM SMS_ACTIONS_RULES\n"
    "WHERE ACTION_ID=:pID";

/// An action's task links
inline constexpr std::string_view L14 =
    "DELETE FROM SMS_ACTIONS_TASKS\n"
    "WHERE ACTION_ID=:pID";

// Actions.

/// One action
inline constexpr std::string_view A1 =
    "SELECT NAME, CLASS_ID_STR, CFG_STR, ENABLED, EXEC_TIME\n"
    "FROM SMS_ACTIONS WHERE ID=:pID";

/// Action clash and ID of a new action
inline constexpr std::string_view A2 =
    "SELECT ID FROM SMS_ACTIONS\n"
    "WHERE NAME=:pName";

/// New action
inline constexpr std::string_view A3 =
    "INSERT INTO SMS_ACTIONS (NAME,CLASS_ID_STR,CFG_STR,ENABLED,EXEC_TIME)\n"
    "VALUES(:pName,:pCLSIDStr,:pCfgStr,:pEnabled,:pExecTime)";

/// Save an action
inline constexpr std::string_view A4 =
    "UPDATE SMS_ACTIONS SET NAME=:pName,CLASS_ID_STR=:pCLSIDStr,\n"
    "CFG_STR=:pCfgStr,ENABLED=:pEnabled, EXEC_TIME=:pExecTime\n"
    "WHERE ID=:pID";

/// Delete an action
inline constexpr std::string_view A5 =
    "DELETE FROM SMS_ACTIONS\n"
    "WHERE ID=:pID";

/// All actions
inline constexpr std::string_view A6 = " SELECT ID, NAME, ENABLED FROM SMS_ACTIONS";

/// Actions of a rule
inline constexpr std::string_view A7 =
    "SELECT A.ID, A.NAME, A.ENABLED\n"
    "FROM SMS_ACTIONS AS A, SMS_ACTIONS_RULES AS AR\n"
    "WHERE A.ID=AR.ACTION_ID AND AR.RULE_ID=:pID\n"
    "AND AR.DIRECTION=:pDirection";

/// Actions of a task
inline constexpr std::string_view A8 =
    "SELECT A.ID, A.NAME, A.ENABLED\n"
    "FROM SMS_ACTIONS AS A, SMS_ACTIONS_TASKS AS AT\n"
    "WHERE A.ID=AT.ACTION_ID AND AT.TASK_ID=:pID";

// Scheduled tasks.

/// One task
inline constexpr std::string_view K1 =
    "SELECT NAME,TYPE_ID,DATE_START,DATE_STOP,TASK_TIME,TASK_DAY,ENABLED\n"
    "FROM SMS_TASKS WHERE ID=:pID";

/// Task clash and ID of a new task
inline constexpr std::string_view K2 =
    "SELECT ID FROM SMS_TASKS\n"
    "WHERE NAME=:pName";

/// New task
inline constexpr std::string_view K3 =
    "INSERT INTO SMS_TASKS (NAME,TYPE_ID,DATE_START,DATE_STOP,TASK_TIME,TASK_DAY,ENABLED)\n"
    "VALUES(:pName,:pTypeID,:pDateStart,:pDateStop,:pTaskTime,:pTaskDay,:pEnabled)";

/// Save a task
inline constexpr std::string_view K4 =
    "UPDATE SMS_TASKS SET NAME=:pName,\n"
    "TYPE_ID=:pTypeID,\n"
    "DATE_START=:pDateStart,\n"
    "DATE_STOP=:pDateStop,\n"
    "TASK_TIME=:pTaskTime,\n"
    "TASK_DAY =:pTaskDay,\n"
    "ENABLED=:pEnabled\n"
    "WHERE ID=:pID";

/// Delete a task
inline constexpr std::string_view K5 =
    "DELETE FROM SMS_TASKS\n"
    "WHERE ID=:pID";

/// All tasks
inline constexpr std::string_view K6 = " SELECT ID, NAME, ENABLED FROM SMS_TASKS";

/// One statement with its name, for code that goes over all of them.
struct NamedStatement {
  std::string_view name;
  std::string_view text;
};

/// Every statement above, in the order given.
inline constexpr std::array kAllStatements = {
    NamedStatement{"V1", V1},
    NamedStatement{"TH1", TH1},
    NamedStatement{"TH2", TH2},
    NamedStatement{"TH3", TH3},
    NamedStatement{"TH4", TH4},
    NamedStatement{"TH5", TH5},
    NamedStatement{"TH6", TH6},
    NamedStatement{"TH7", TH7},
    NamedStatement{"TH8", TH8},
    NamedStatement{"TH9", TH9},
    NamedStatement{"TH10", TH10},
    NamedStatement{"TH11", TH11},
    NamedStatement{"TH12", TH12},
    NamedStatement{"TH13", TH13},
    NamedStatement{"P1", P1},
    NamedStatement{"P2", P2},
    NamedStatement{"P3", P3},
    NamedStatement{"P4", P4},
    NamedStatement{"P5", P5},
    NamedStatement{"P6", P6},
    NamedStatement{"P7", P7},
    NamedStatement{"M1", M1},
    NamedStatement{"M2", M2},
    NamedStatement{"M3", M3},
    NamedStatement{"M4", M4},
    NamedStatement{"M5", M5},
    NamedStatement{"M6", M6},
    NamedStatement{"M7", M7},
    NamedStatement{"M8", M8},
    NamedStatement{"M9", M9},
    NamedStatement{"M10", M10},
    NamedStatement{"M11", M11},
    NamedStatement{"R1", R1},
    NamedStatement{"R2", R2},
    NamedStatement{"R3", R3},
    NamedStatement{"R4", R4},
    NamedStatement{"R5", R5},
    NamedStatement{"R6", R6},
    NamedStatement{"R7", R7},
    NamedStatement{"R8", R8},
    NamedStatement{"R9", R9},
    NamedStatement{"R10", R10},
    NamedStatement{"R11", R11},
    NamedStatement{"R12", R12},
    NamedStatement{"R13", R13},
    NamedStatement{"R14", R14},
    NamedStatement{"R15User", R15User},
    NamedStatement{"R15Module", R15Module},
    NamedStatement{"R15Action", R15Action},
    NamedStatement{"R16User", R16User},
    NamedStatement{"R16Module", R16Module},
    NamedStatement{"R16Action", R16Action},
    NamedStatement{"U1", U1},
    NamedStatement{"U2", U2},
    NamedStatement{"U3", U3},
    NamedStatement{"U4", U4},
    NamedStatement{"U5", U5},
    NamedStatement{"U6", U6},
    NamedStatement{"U7", U7},
    NamedStatement{"L1", L1},
    NamedStatement{"L2", L2},
    NamedStatement{"L3", L3},
    NamedStatement{"L4", L4},
    NamedStatement{"L5", L5},
    NamedStatement{"L6", L6},
    NamedStatement{"L7", L7},
    NamedStatement{"L8", L8},
    NamedStatement{"L9", L9},
    NamedStatement{"L10", L10},
    NamedStatement{"L11", L11},
    NamedStatement{"L12", L12},
    NamedStatement{"L13", L13},
    NamedStatement{"L14", L14},
    NamedStatement{"A1", A1},
    NamedStatement{"A2", A2},
    NamedStatement{"A3", A3},
    NamedStatement{"A4", A4},
    NamedStatement{"A5", A5},
    NamedStatement{"A6", A6},
    NamedStatement{"A7", A7},
    NamedStatement{"A8", A8},
    NamedStatement{"K1", K1},
    NamedStatement{"K2", K2},
    NamedStatement{"K3", K3},
    NamedStatement{"K4", K4},
    NamedStatement{"K5", K5},
    NamedStatement{"K6", K6},
};

}  // namespace setup_sql
