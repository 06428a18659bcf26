#!/usr/bin/env bash
# Makes the match link's key stores with the openssl command-line tool:
#   client-keystore.jks    PKCS#12, entry "client": a client certificate and its private key
#   client-truststore.jks  PKCS#12, entry "tolvane-ca": the certificate authority's certificate
# together with the authority, the client certificate and key in PEM, and a server certificate
# for 127.0.0.1 and localhost (ca.pem, ca.key, client.pem, client.key, server.pem, server.key),
# so that a test server can face the stores and tests can make other stores.
#
# Usage: tools/make-link-stores.sh <output folder>
# The store password comes from LINK_STORE_PASSWORD (default: the game's default setting). It is
# handed to openssl through the environment, never on a command line.
set -euo pipefail

out="${1:?usage: make-link-stores.sh <output folder>}"
export LINK_STORE_PASSWORD="${LINK_STORE_PASSWORD:-vorplank}"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

quiet() { "$@" > /dev/null 2>&1 || { echo "make-link-stores: failed: $*" >&2; "$@"; exit 1; }; }

quiet openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
  -subj "/CN=Tolvane Match CA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"

issue() { # name subject extensions
  quiet openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2"
  printf '%b' "$3" > "$1.ext"
  quiet openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -out "$1.pem" \
    -days 3650 -extfile "$1.ext"
}
issue client "/CN=skyloftball client" \
  "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=clientAuth\n"
issue server "/CN=localhost" \
  "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n"

quiet openssl pkcs12 -export -name client -inkey client.key -in client.pem \
  -passout env:LINK_STORE_PASSWORD -out client-keystore.jks
quiet openssl pkcs12 -export -nokeys -caname tolvane-ca -in ca.pem \
  -passout env:LINK_STORE_PASSWORD -out client-truststore.jks

cp client-keystore.jks client-truststore.jks ca.pem ca.key server.pem server.key client.pem client.key "$out/"
chmod 600 "$out/ca.key" "$out/server.key" "$out/client.key"
