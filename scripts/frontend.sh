# Shell functions that act on a running system the way its outside users do:
# the web front end through plain SQL on the database, with its login role.
# Sourced by scripts/run, scripts/system-check and scripts/measure-system;
# they set FRONTEND_DB_HOST and FRONTEND_DB_PORT (and FRONTEND_DB_USER and
# FRONTEND_DB_PASSWORD when not the installed role "elw-40").

frontend_psql() {
  PGPASSWORD=${FRONTEND_DB_PASSWORD:-tqz-47} psql -X -q -h "${FRONTEND_DB_HOST:-127.0.0.1}" \
    -p "${FRONTEND_DB_PORT:-5432}" -U "${FRONTEND_DB_USER:-elw-40}" -d db_KVR-01 -v ON_ERROR_STOP=1 "$@"
}

# One value or rows of a query, unaligned ("" when the server cannot be reached).
frontend_query() {
  frontend_psql -tA -c "$1" 2>/dev/null || true
}

# The service status the front end shows: "2" starting, "1" running, "0" stopped.
service_status() {
  frontend_query "SELECT \"Value\" FROM \"tb_SysStatus\" WHERE \"Idx\" = 'Service'"
}

# The Input of one front-end command: "REQ_" and the code, then fields each
# introduced by the character 31 (field 1 is read by no handler), ended by the
# character 30.
request_input() {
  local code=$1 input
  shift
  input="REQ_$code"$'\x1f'"x"
  for field in "$@"; do input+=$'\x1f'"$field"; done
  printf '%s\x1e' "$input"
}

# The INSERT of a new tb_Request row as the front end writes it, its values
# given as psql variables :id and :input (Status "1" new, Timeout "0").
request_sql() {
  cat <<'SQL'
INSERT INTO "tb_Request" ("RequestID", "Input", "Output", "Status", "Timeout", "UserID", "LastDateModified")
VALUES (:'id', :'input', '', '1', '0', 'admin', to_char(localtimestamp(0), 'YYYY/MM/DD HH24:MI:SS'));
SQL
}

# request ID CODE FIELD... : inserts one request of one command.
request() {
  local id=$1 code=$2
  shift 2
  request_sql | frontend_psql -v id="$id" -v input="$(request_input "$code" "$@")" -f -
}

# A UDP port on which nothing listens, any address.
free_udp_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("", 0)); print(s.getsockname()[1])'
}
