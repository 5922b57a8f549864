# The direction of the dependencies between our libraries, checked when the build is
# configured: each library may link directly only the libraries its entry names, and the
# libraries listed as free of SQL must not reach Qt SQL however indirectly. A link that points
# the wrong way, or a new library without an entry, stops the configuration with its name.
set(telvane_layers
  "telvane_platform:"
  "telvane_core:telvane_platform"
  "telvane_db:telvane_platform"
  "telvane_config_records:telvane_platform"
  "telvane_configdb:telvane_config_records,telvane_db,telvane_platform"
  "telvane_session:telvane_core,telvane_platform"
  "telvane_session_client:telvane_session,telvane_core,telvane_platform"
  "telvane_push:telvane_session_client,telvane_session,telvane_core,telvane_platform"
  "telvane_agentframe:telvane_core,telvane_platform"
  "telvane_agentframe_dialog:telvane_core,telvane_platform"
  "telvane_agentframe_widgets:telvane_agentframe_dialog,telvane_core,telvane_platform"
  "telvane_atphone_parsers:telvane_core,telvane_platform"
  "telvane_atphone:telvane_atphone_parsers,telvane_agentframe,telvane_core,telvane_platform"
  "telvane_atphone_dialog:telvane_agentframe_dialog,telvane_core,telvane_platform"
  "telvane_sim:telvane_platform"
  "telvane_gateway_common:telvane_config_records,telvane_platform"
  "telvane_gateway_rules:telvane_gateway_common,telvane_config_records,telvane_platform"
  "telvane_gateway_store:telvane_gateway_common,telvane_configdb,telvane_db,telvane_core,telvane_platform"
  "telvane_gateway_devices:telvane_gateway_rules,telvane_gateway_store,telvane_gateway_common,telvane_db,telvane_core,telvane_platform"
  "telvane_gateway_client_connection:telvane_session,telvane_core,telvane_platform"
  "telvane_gateway_clients:telvane_gateway_client_connection,telvane_gateway_store,telvane_gateway_common,telvane_session,telvane_db,telvane_core,telvane_platform"
  "telvane_gateway_runtime:telvane_gateway_devices,telvane_gateway_clients,telvane_gateway_rules,telvane_gateway_store,telvane_gateway_common,telvane_db,telvane_core,telvane_platform"
  "telvane_gateway_daemon:telvane_gateway_runtime,telvane_gateway_store,telvane_gateway_common,telvane_db,telvane_platform"
  "telvane_gateway_admin:telvane_gateway_daemon,telvane_gateway_devices,telvane_gateway_store,telvane_gateway_common,telvane_configdb,telvane_db,telvane_platform")

set(telvane_free_of_sql telvane_platform telvane_core telvane_config_records telvane_session
    telvane_session_client telvane_push telvane_agentframe telvane_agentframe_dialog
    telvane_agentframe_widgets telvane_atphone telvane_atphone_dialog telvane_sim
    telvane_gateway_common telvane_gateway_rules telvane_gateway_client_connection)

# Test fixtures and build helpers are not layers of the product.
set(telvane_not_layers telvane_testsupport telvane_sanitizer_defaults)

function(telvane_collect_libraries directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(target MATCHES "^telvane_" AND type MATCHES "STATIC_LIBRARY|INTERFACE_LIBRARY"
       AND NOT target IN_LIST telvane_not_layers)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    telvane_collect_libraries(${subdirectory} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The direct links of `target`: what it links itself and what it hands on to its users.
function(telvane_direct_links target out)
  get_target_property(type ${target} TYPE)
  set(links "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(own ${target} LINK_LIBRARIES)
    if(own)
      list(APPEND links ${own})
    endif()
  endif()
  get_target_property(handed_on ${target} INTERFACE_LINK_LIBRARIES)
  if(handed_on)
    list(APPEND links ${handed_on})
  endif()
  list(FILTER links EXCLUDE REGEX "^\\$<LINK_ONLY:")
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

function(telvane_reaches_sql target out)
  telvane_direct_links(${target} links)
  foreach(link IN LISTS links)
    if(link STREQUAL "Qt6::Sql")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(link MATCHES "^telvane_" AND TARGET ${link})
      telvane_reaches_sql(${link} below)
      if(below)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

function(telvane_check_layers)
  telvane_collect_libraries(${PROJECT_SOURCE_DIR} libraries)
  set(problems "")
  foreach(library IN LISTS libraries)
    set(allowed "")
    set(known FALSE)
    foreach(entry IN LISTS telvane_layers)
      string(REPLACE ":" ";" parts "${entry}")
      list(GET parts 0 name)
      if(name STREQUAL library)
        set(known TRUE)
        list(LENGTH parts count)
        if(count GREATER 1)
          list(GET parts 1 allowed)
          string(REPLACE "," ";" allowed "${allowed}")
        endif()
      endif()
    endforeach()
    if(NOT known)
      string(APPEND problems "\n  ${library} has no entry in cmake/TelvaneLayers.cmake")
      continue()
    endif()
    telvane_direct_links(${library} links)
    foreach(link IN LISTS links)
      if(link MATCHES "^telvane_" AND NOT link IN_LIST telvane_not_layers
         AND NOT link IN_LIST allowed)
        string(APPEND problems "\n  ${library} links ${link}, which its layer may not use")
      endif()
    endforeach()
    if(library IN_LIST telvane_free_of_sql)
      telvane_reaches_sql(${library} reaches)
      if(reaches)
        string(APPEND problems "\n  ${library} reaches Qt SQL")
      endif()
    endif()
  endforeach()
  if(problems)
    message(FATAL_ERROR "Dependencies point the wrong way:${problems}")
  endif()
endfunction()
