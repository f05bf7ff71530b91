#!/bin/sh
# Installs everything needed to build, run and test Quorin on Debian 12 (run as root).
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build pkg-config clang-format \
    qt6-base-dev qt6-base-dev-tools libgl-dev \
    libcurl4-openssl-dev libssl-dev openssl curl ca-certificates \
    zlib1g-dev libbrotli-dev libzstd-dev \
    fonts-dejavu-core xvfb xauth >/dev/null
