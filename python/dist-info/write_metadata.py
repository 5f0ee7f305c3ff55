# SPDX-License-Identifier: BSD-2-Clause
"""Writes the METADATA of an installed distribution from pyproject.toml.

    write_metadata.py PYPROJECT VERSION OUT

For installs that do not go through pip (the Debian package): the fields
pip and importlib.metadata read, taken from the [project] table, so that
they say what a wheel built from the same file says. VERSION is the CMake
project's, which must be the one pyproject.toml gives.
"""

import sys
import tomllib


def main() -> None:
    pyproject, version, out = sys.argv[1:]
    with open(pyproject, "rb") as f:
        project = tomllib.load(f)["project"]
    if project["version"] != version:
        sys.exit(f"{pyproject} gives version {project['version']}, the CMake project {version}")
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project['description']}",
        f"License: {project['license']['text']}",
    ]
    lines += [f"Classifier: {c}" for c in project.get("classifiers", [])]
    lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {r}; extra == "{extra}"' for r in requirements]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
