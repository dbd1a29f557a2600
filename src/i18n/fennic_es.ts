<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>BookingTexts</name>
    <message>
        <source>The provided BOOKING NUMBER is empty.</source>
        <translation>El NÚMERO DE RESERVA está vacío.</translation>
    </message>
    <message>
        <source>Failed to download settings. Check your ORDER ID, please.</source>
        <translation>No se pudieron descargar los ajustes. Comprueba el NÚMERO DE RESERVA.</translation>
    </message>
    <message>
        <source>Failed to fetch. Try to repeat, please.</source>
        <translation>Error al descargar. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Connection available, but unable to download settings. Check ORDER ID or contact support.</source>
        <translation>Hay conexión, pero no se pueden descargar los ajustes. Comprueba el NÚMERO DE RESERVA o contacta con soporte.</translation>
    </message>
    <message>
        <source>No internet connection and no cached data for ORDER ID.</source>
        <translation>Sin conexión a internet y sin datos guardados para este NÚMERO DE RESERVA.</translation>
    </message>
    <message>
        <source>Error accessing cached data from local drive.</source>
        <translation>No se pueden leer los datos guardados en el disco.</translation>
    </message>
    <message>
        <source>The kiosk kept ending and is no longer restarted by itself: %1. Check the camera, the printer and the kiosk&apos;s log, then book the event again.</source>
        <translation>El quiosco se ha cerrado repetidamente y ya no se reinicia por sí solo: %1. Compruebe la cámara, la impresora y el registro del quiosco, y vuelva a reservar el evento.</translation>
    </message>
</context>
<context>
    <name>CameraWin</name>
    <message>
        <source>Camera not available</source>
        <translation>Cámara no disponible</translation>
    </message>
    <message>
        <source>Get ready!</source>
        <translation>¡Prepárate!</translation>
    </message>
    <message>
        <source>Processing images...</source>
        <translation>Procesando fotos...</translation>
    </message>
</context>
<context>
    <name>CameraWinState</name>
    <message>
        <source>Error taking picture: %1</source>
        <extracomment>%1 is what went wrong, in English.</extracomment>
        <translation>Error al hacer la foto: %1</translation>
    </message>
    <message>
        <source>Camera Error: %1</source>
        <extracomment>%1 is the camera&apos;s own description of the fault, in English.</extracomment>
        <translation>Error de cámara: %1</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>Oooops!:</source>
        <extracomment>The title of the dialog that tells why a booking did not go through.</extracomment>
        <translation>¡Uy!:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>LaunchForm</name>
    <message>
        <source>WELCOME!</source>
        <translation>¡BIENVENIDO!</translation>
    </message>
    <message>
        <source>PLEASE, ENTER YOUR BOOKING NUMBER</source>
        <translation>INTRODUCE TU NÚMERO DE RESERVA</translation>
    </message>
    <message>
        <source>CLEAR</source>
        <extracomment>The keypad&apos;s key that empties the booking number.</extracomment>
        <translation>BORRAR</translation>
    </message>
    <message>
        <source>SUBMIT</source>
        <translation>ENVIAR</translation>
    </message>
</context>
<context>
    <name>NoQrScreen</name>
    <message>
        <source>NO QR FOR THAT PHOTOS</source>
        <extracomment>The photos could not be uploaded, so no QR code leads to them.</extracomment>
        <translation>NO HAY CÓDIGO QR PARA ESTAS FOTOS</translation>
    </message>
    <message>
        <source>please, check your internet connection</source>
        <extracomment>Shown in upper case.</extracomment>
        <translation>comprueba la conexión a internet</translation>
    </message>
</context>
<context>
    <name>PrintAndQrScreen</name>
    <message>
        <source>PRINTING...</source>
        <translation>IMPRIMIENDO...</translation>
    </message>
    <message>
        <source>Scan the QR code and 
 download your photos</source>
        <extracomment>Shown in upper case, on two lines.</extracomment>
        <translation>Escanea el código QR y 
 descarga tus fotos</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>VOLVER AL INICIO</translation>
    </message>
</context>
<context>
    <name>PrintOnlyScreen</name>
    <message>
        <source>PRINTING...</source>
        <translation>IMPRIMIENDO...</translation>
    </message>
    <message>
        <source>20 seconds to print...</source>
        <translation>La impresión tarda 20 segundos...</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>VOLVER AL INICIO</translation>
    </message>
</context>
<context>
    <name>PrintOrBackScreen</name>
    <message>
        <source>Processing images...</source>
        <translation>Procesando fotos...</translation>
    </message>
    <message>
        <source>Back to Start</source>
        <extracomment>A button label, shown in upper case.</extracomment>
        <translation>Volver al inicio</translation>
    </message>
    <message>
        <source>Print</source>
        <extracomment>A button label, shown in upper case.</extracomment>
        <translation>Imprimir</translation>
    </message>
</context>
<context>
    <name>QrOnlyScreen</name>
    <message>
        <source>TAKE YOUR PHONE AND SCAN THE QR CODE</source>
        <translation>COGE TU MÓVIL Y ESCANEA EL CÓDIGO QR</translation>
    </message>
    <message>
        <source>DOWNLOAD PHOTO 
 ON YOUR DEVICE AND SHARE IT</source>
        <extracomment>On two lines.</extracomment>
        <translation>DESCARGA LA FOTO 
 EN TU MÓVIL Y COMPÁRTELA</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>VOLVER AL INICIO</translation>
    </message>
</context>
<context>
    <name>StartScreen</name>
    <message>
        <source>Error: %1</source>
        <extracomment>%1 is why the start picture could not be looked for, in English.</extracomment>
        <translation>Error: %1</translation>
    </message>
</context>
<context>
    <name>UpdaterWidget</name>
    <message>
        <source>Update Ready</source>
        <translation>Actualización lista</translation>
    </message>
    <message>
        <source>Version %1 is now ready to be installed!</source>
        <extracomment>%1 is the new version, as in 1.2.0.</extracomment>
        <translation>¡La versión %1 está lista para instalarse!</translation>
    </message>
    <message>
        <source>You are currently running version %1.</source>
        <extracomment>%1 is the version running now, as in 1.1.0.</extracomment>
        <translation>Ahora usas la versión %1.</translation>
    </message>
    <message>
        <source>Update now to get the latest features and fixes.</source>
        <translation>Actualiza ahora para tener las últimas funciones y correcciones.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>Instalar ahora</translation>
    </message>
</context>
</TS>
