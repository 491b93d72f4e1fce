# What assistive technology finds in the varn_data window, through AT-SPI:
# every control by its role and accessible name, and two of them operated
# through their actions. Exits non-zero naming what is missing.
#   /usr/bin/python3 tests/atspi_ventana.py
import sys
import time

import pyatspi

ESPERADOS = [
    ("menu item", "Archivo"),
    ("menu item", "Configuración"),
    ("menu item", "Iniciar sesión"),
    ("menu item", "Abrir serie…"),
    ("menu item", "Abrir trabajo…"),
    ("page tab", "SCADA"),
    ("page tab", "Gráfico"),
    ("combo box", "Central:"),
    ("push button", "cargar..."),
    ("list", "Seleccione las medidas a bajar"),
    ("push button", "Todas"),
    ("push button", "Ninguna"),
    ("push button", "Subir"),
    ("push button", "Bajar"),
    ("check box", "Intervalo móvil: los últimos días"),
    ("spin button", "Cantidad de días del intervalo móvil"),
    ("radio button", "diezminutal"),
    ("radio button", "horaria"),
    ("check box", "sas->ods"),
    # a list without typing is read by its value (its label "formato:" is
    # its labelled-by relation)
    ("combo box", ".ods"),
    ("check box", "nombres con fechas"),
    ("push button", "GENERAR SERIES"),
    ("push button", "Generar potencia de todas las centrales"),
    ("text", "Pasos del proceso"),
    ("push button", "CANCELAR"),
    ("list", "Series a la vista:"),
    ("table", "Calidad de los datos:"),
    ("push button", "Restablecer zoom"),
]


def aplicacion(nombre, limite):
    fin = time.time() + limite
    while time.time() < fin:
        escritorio = pyatspi.Registry.getDesktop(0)
        for i in range(escritorio.childCount):
            a = escritorio.getChildAtIndex(i)
            if a is not None and a.name == nombre:
                return a
        time.sleep(0.3)
    return None


def controles(nodo, hallados):
    try:
        clave = (nodo.getRoleName(), nodo.name)
    except Exception:
        return
    hallados.setdefault(clave, nodo)
    for i in range(nodo.childCount):
        controles(nodo.getChildAtIndex(i), hallados)


def accion(nodo, nombre):
    a = nodo.queryAction()
    for i in range(a.nActions):
        if a.getName(i) == nombre:
            return a.doAction(i)
    return False


def main():
    # A sanitizer build on a loaded machine can take half a minute to show
    # its window; the script's own limit (90 s) still bounds the wait.
    app = aplicacion("varn_data", 80)
    if app is None:
        print("varn_data did not show up on the accessibility bus")
        return 1
    # The plant list arrives from the simulator: wait until it is there.
    hallados = {}
    fin = time.time() + 30
    while time.time() < fin:
        hallados = {}
        controles(app, hallados)
        if ("list item", "10: Parque Eólico Cerro Alto") in hallados:
            break
        time.sleep(0.5)
    faltan = [e for e in ESPERADOS + [("list item", "10: Parque Eólico Cerro Alto")]
              if e not in hallados]
    if faltan:
        print("not found:", faltan)
        return 1

    # Operated as a screen reader user would: tick "sas->ods", choose "horaria".
    for clave in [("check box", "sas->ods"), ("radio button", "horaria")]:
        nodo = hallados[clave]
        if not (accion(nodo, "Toggle") or accion(nodo, "Press")):
            print("no action on", clave)
            return 1
    time.sleep(1)
    for clave in [("check box", "sas->ods"), ("radio button", "horaria")]:
        if not hallados[clave].getState().contains(pyatspi.STATE_CHECKED):
            print("not checked after its action:", clave)
            return 1
    print("atspi: %d controls found by role and name; two operated" % len(ESPERADOS))
    return 0


sys.exit(main())
