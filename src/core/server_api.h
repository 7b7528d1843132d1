#pragma once

// Every operation the client calls on the Quellhof server, in one place.
namespace orda::ServerApi {

// Paths that replace the path of the configured address.
inline constexpr const char* health = "/health";
inline constexpr const char* login = "/api/login";
inline constexpr const char* menubar = "/api/hub/menubar";
inline constexpr const char* push = "/api/hub/push";
inline constexpr const char* pending = "/api/admin/pending";

// Prefixes of the hub operations (fokusURL and erfURL).
inline constexpr const char* fokusPrefix = "/api/hub/x/fokus/";
inline constexpr const char* hubPrefix = "/api/hub/x/";

// fokusURL paths.
inline constexpr const char* fokusTag = "tag";  // query "d=" + date
inline constexpr const char* fokusStart = "start";
inline constexpr const char* fokusStop = "stop";

// erfURL paths.
inline constexpr const char* erfZustand = "erfassung/zustand";
inline constexpr const char* erfZustandQuery = "app=1&karte=1";
inline constexpr const char* erfRegel = "erfassung/regel";
inline constexpr const char* erfAntwort = "erfassung/antwort";
inline constexpr const char* buchungZiele = "buchung/ziele";
inline constexpr const char* buchungTask = "buchung/task";
inline constexpr const char* erfZiel = "erfassung/ziel";
inline constexpr const char* erfPrivat = "erfassung/privat";
inline constexpr const char* agentZeigen = "zeitauswertung/agent/zeigen";

// The web application's session cookie.
inline constexpr const char* sessionCookie = "ordaz_s";

}  // namespace orda::ServerApi
