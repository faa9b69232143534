#!/usr/bin/env python3
"""Checks the layer rule on every source file under src/.

Each file's library is read from the folders' CMakeLists.txt (target_sources of
vorni_core, vorni_document or vorni_ui, or the sources of the checker's own library;
the preview module and main.cpp sit above them). A file may include headers of its own
layer and the layers below: core < checker < document < ui < the preview module and
main. Qt headers go by layer too: the core and the checker include QtCore's alone, the
document QtCore's and QtGui's.

    scripts/check_layers.py SRC_DIR QT_INCLUDE_DIR   exits 1 and names each breach
"""
import os
import re
import sys

RANK = {'vorni_core': 0, 'vorni_checker': 1, 'vorni_document': 2, 'vorni_ui': 3, 'top': 4}
QT_MODULES = {0: ['QtCore'], 1: ['QtCore'], 2: ['QtCore', 'QtGui']}


def libraries(src):
    owner = {}
    for folder in sorted(os.listdir(src)):
        cmake = os.path.join(src, folder, 'CMakeLists.txt')
        if not os.path.isfile(cmake):
            continue
        text = re.sub(r'#.*', '', open(cmake, encoding='utf-8').read())
        for target, files in re.findall(r'target_sources\(\s*(\w+)\s+PRIVATE([^)]*)\)', text):
            for name in files.split():
                owner[os.path.join(folder, name)] = target
        for files in re.findall(r'add_library\(\s*vorni_checker\s+STATIC([^)]*)\)', text):
            for name in files.split():
                owner[os.path.join(folder, name)] = 'vorni_checker'
        for files in re.findall(r'add_library\(\s*vorni_preview\s+MODULE([^)]*)\)', text):
            for name in files.split():
                owner.setdefault(os.path.join(folder, name), 'top')
    owner['app/main.cpp'] = 'top'
    return owner


def main():
    src, qt = sys.argv[1], sys.argv[2]
    owner = libraries(src)
    breaches = []
    checked = 0
    for path, target in sorted(owner.items()):
        full = os.path.join(src, path)
        if not os.path.isfile(full):
            breaches.append(f'{path}: named in CMakeLists.txt but missing')
            continue
        rank = RANK.get(target)
        if rank is None:
            continue
        checked += 1
        for number, line in enumerate(open(full, encoding='utf-8'), 1):
            own = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if own:
                header = own.group(1)
                if header.endswith('.moc') or header.startswith('moc_') or header.startswith('ui_'):
                    continue
                theirs = owner.get(header)
                if theirs is None:
                    breaches.append(f'{path}:{number}: includes "{header}", which no library holds')
                elif RANK[theirs] > rank:
                    breaches.append(f'{path}:{number}: {target} includes "{header}" of {theirs}')
                continue
            system = re.match(r'\s*#\s*include\s+<((Qt\w*)/)?(Q\w+)>', line)
            if system and rank in QT_MODULES:
                module, name = system.group(2), system.group(3)
                allowed = QT_MODULES[rank]
                found = module in allowed if module else any(
                    os.path.exists(os.path.join(qt, m, name)) for m in allowed)
                if not found:
                    breaches.append(f'{path}:{number}: {target} includes <{system.group(0).split("<")[1]}')
    for b in breaches:
        print(b)
    print(f'{checked} files checked, {len(breaches)} breaches')
    return 1 if breaches else 0


if __name__ == '__main__':
    sys.exit(main())
