# Shared by the step scripts. Packages come from the distribution through
# apt-get; services are steered through systemctl, or without systemd
# through pg_ctlcluster and apache2ctl.

set -eu
export DEBIAN_FRONTEND=noninteractive

# Whether a package is installed already, so a second run does nothing more.
installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true)" = "install ok installed" ]
}

# Installs the packages not installed yet; none when all are.
install_packages() {
    missing=""
    for package in "$@"; do
        installed "$package" || missing="$missing $package"
    done
    [ -z "$missing" ] && return 0
    # shellcheck disable=SC2086
    apt-get install -y --no-install-recommends $missing
}

with_systemd() {
    [ -d "${CORVANTIS_SYSTEMD_RUN:-/run/systemd/system}" ]
}
