#!/bin/bash
# SPDX-License-Identifier: MIT
# Makes container images of the program from a fresh minimal root of a
# Debian release: the project's Debian package and its MPI's launcher
# installed there, and nothing else the job does not need.
#
#   image.sh [--no-mpi] RELEASE PACKAGE OUT
#
# OUT/root is a Charliecloud directory image (ch-run OUT/root -- pi-estimate);
# OUT/pi-estimate.sqfs the same image as one SquashFS file, where
# squashfs-tools is installed; OUT/pi-estimate.sif the same for Apptainer
# (apptainer exec), where Apptainer is; OUT/pi-estimate.oci.tar an OCI archive of it
# named pi-estimate:RELEASE, for podman load (it carries Docker's
# manifest.json too). Offline but for the Debian mirror: no registry. Prints
# each one's size. OUT/mpi names the image's MPI (mpich or openmpi, or abi
# for the standard ABI's package, whose image holds both: its program
# loads the library of its launcher's MPI, and /opt/mpi/MPI holds each
# MPI's libmpi_abi.so.1, for LD_LIBRARY_PATH to name one), for the tests.
# With --no-mpi, of the standard ABI's package only: the image holds the
# program and no MPI at all (OUT/mpi says no-mpi). Its /opt/mpi/MPI links
# name the files Debian's MPIs install in /usr/lib/x86_64-linux-gnu, which
# the runtime binds from the host, with everything those libraries need.
# Needs root (tools/in_root.sh).
set -eu

no_mpi=
[ "${1:-}" != --no-mpi ] || { no_mpi=1; shift; }
[ $# -eq 3 ] || { echo "usage: image.sh [--no-mpi] RELEASE PACKAGE OUT" >&2; exit 2; }
release=$1 package=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$package" ] || { echo "image.sh: no package $package" >&2; exit 2; }
# The launcher that goes with the package's MPI, for a job inside the image.
# The standard ABI's package, which takes either MPI's library, gets both
# MPIs and their launchers.
case $(dpkg-deb -f "$package" Depends) in
  *libmpich*"|"*libopenmpi*) mpi=abi launcher="mpich openmpi-bin" ;;
  *libopenmpi*) mpi=openmpi launcher=openmpi-bin ;;
  *) mpi=mpich launcher=mpich ;;
esac
if [ -n "$no_mpi" ]; then
  [ "$mpi" = abi ] || { echo "image.sh: --no-mpi takes the standard ABI's package, whose program any MPI's library can run" >&2; exit 2; }
  mpi=no-mpi launcher=
fi

work=$(mktemp -d /var/tmp/pi-image.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$package" "$work/pi-estimate.deb"
# In the release's fresh root: the package and the launcher, without
# recommendations, then apt's lists and caches, documents and logs gone;
# the root's own files are its one file system, apart from what in_root.sh
# mounts there. For the standard ABI, both MPIs' libmpi_abi.so.1 share that
# name, so each gets a directory of its own, /opt/mpi/mpich and
# /opt/mpi/openmpi, that LD_LIBRARY_PATH names, as on a host. With no MPI,
# the package's files alone, unpacked: apt would bring an MPI for its
# dependency.
# shellcheck disable=SC2086 # one word a package
"$here/in_root.sh" -t 900 -s "$work" "$release" -- sh -c '
  set -e
  abi=$1
  shift
  if [ "$abi" = no-mpi ]; then
    dpkg-deb -x /shared/pi-estimate.deb /
    for mpi in mpich openmpi; do
      mkdir -p /opt/mpi/$mpi
      ln -s /usr/lib/x86_64-linux-gnu/libmpi_abi_$mpi.so.1.0.0 /opt/mpi/$mpi/libmpi_abi.so.1
    done
  else
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/shared/pi-estimate.deb" "$@" >/dev/null
    apt-get clean
  fi
  rm -rf /var/lib/apt/lists/* /var/cache/debconf/*-old /var/log/* /usr/share/doc/* /usr/share/man/* \
    /usr/share/info/* /root/.bash_history
  if [ "$abi" = abi ]; then
    for mpi in mpich openmpi; do
      set -- /usr/lib/*/libmpi_abi_$mpi.so.1.*
      [ -f "$1" ] || { echo "image.sh: no libmpi_abi_$mpi.so.1 in the image" >&2; exit 1; }
      mkdir -p /opt/mpi/$mpi
      ln -s "$1" /opt/mpi/$mpi/libmpi_abi.so.1
    done
    LD_LIBRARY_PATH=/opt/mpi/mpich pi-estimate >/dev/null
    OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 LD_LIBRARY_PATH=/opt/mpi/openmpi pi-estimate >/dev/null
  elif [ "$abi" != no-mpi ]; then
    pi-estimate >/dev/null
  fi
  tar --one-file-system --exclude=./shared --numeric-owner -cf /shared/root.tar -C / .
' image "$mpi" $launcher

rm -rf "$out/root"
mkdir -p "$out/root"
tar -xf "$work/root.tar" -C "$out/root" --numeric-owner
# The mount points the runtimes bind the host's over.
mkdir -p "$out/root/dev" "$out/root/proc" "$out/root/sys" "$out/root/run" "$out/root/tmp" "$out/root/home" "$out/root/mnt"
chmod 1777 "$out/root/tmp"

rm -f "$out/pi-estimate.sqfs"
if command -v mksquashfs >/dev/null; then
  mksquashfs "$out/root" "$out/pi-estimate.sqfs" -quiet -no-progress -noappend >/dev/null
fi
rm -f "$out/pi-estimate.sif"
if command -v apptainer >/dev/null; then
  apptainer -s build "$out/pi-estimate.sif" "$out/root" >/dev/null
fi

# The OCI archive by hand: one layer (the root, compressed), its
# configuration, a manifest, and the index that names it.
oci=$work/oci
mkdir -p "$oci/blobs/sha256"
tar -C "$out/root" --numeric-owner -cf "$work/layer.tar" .
diff_id=$(sha256sum "$work/layer.tar" | cut -d' ' -f1)
gzip -n -1 "$work/layer.tar"
# blob FILE: FILE stored under its digest; prints the digest and size.
blob() {
  local digest
  digest=$(sha256sum "$1" | cut -d' ' -f1)
  mv "$1" "$oci/blobs/sha256/$digest"
  echo "$digest $(stat -c %s "$oci/blobs/sha256/$digest")"
}
read -r layer layer_size <<<"$(blob "$work/layer.tar.gz")"
printf '{"architecture":"amd64","os":"linux","config":{"Env":["PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"],"Cmd":["pi-estimate"]},"rootfs":{"type":"layers","diff_ids":["sha256:%s"]}}' \
  "$diff_id" >"$work/config.json"
read -r config config_size <<<"$(blob "$work/config.json")"
printf '{"schemaVersion":2,"mediaType":"application/vnd.oci.image.manifest.v1+json","config":{"mediaType":"application/vnd.oci.image.config.v1+json","digest":"sha256:%s","size":%s},"layers":[{"mediaType":"application/vnd.oci.image.layer.v1.tar+gzip","digest":"sha256:%s","size":%s}]}' \
  "$config" "$config_size" "$layer" "$layer_size" >"$work/manifest.json"
read -r manifest manifest_size <<<"$(blob "$work/manifest.json")"
printf '{"schemaVersion":2,"manifests":[{"mediaType":"application/vnd.oci.image.manifest.v1+json","digest":"sha256:%s","size":%s,"annotations":{"org.opencontainers.image.ref.name":"pi-estimate:%s"}}]}' \
  "$manifest" "$manifest_size" "$release" >"$oci/index.json"
printf '{"imageLayoutVersion":"1.0.0"}' >"$oci/oci-layout"
printf '[{"Config":"blobs/sha256/%s","RepoTags":["pi-estimate:%s"],"Layers":["blobs/sha256/%s"]}]' \
  "$config" "$release" "$layer" >"$oci/manifest.json"
tar -C "$oci" -cf "$out/pi-estimate.oci.tar" oci-layout index.json manifest.json blobs
echo "$mpi" >"$out/mpi"

echo "image.sh: Debian $release, $(dpkg-deb -f "$package" Package) $(dpkg-deb -f "$package" Version) and ${launcher:-no MPI}:"
du -sh "$out/root" | awk '{ print "  " $2 ": " $1 " (directory)" }'
for file in "$out/pi-estimate.sqfs" "$out/pi-estimate.sif" "$out/pi-estimate.oci.tar"; do
  [ ! -e "$file" ] || du -h --apparent-size "$file" | awk '{ print "  " $2 ": " $1 }'
done
