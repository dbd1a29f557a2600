<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>BookingTexts</name>
    <message>
        <source>The provided BOOKING NUMBER is empty.</source>
        <translation>Le NUMÉRO DE RÉSERVATION est vide.</translation>
    </message>
    <message>
        <source>Failed to download settings. Check your ORDER ID, please.</source>
        <translation>Impossible de télécharger les réglages. Vérifiez le NUMÉRO DE RÉSERVATION.</translation>
    </message>
    <message>
        <source>Failed to fetch. Try to repeat, please.</source>
        <translation>Échec du téléchargement. Réessayez, s&apos;il vous plaît.</translation>
    </message>
    <message>
        <source>Connection available, but unable to download settings. Check ORDER ID or contact support.</source>
        <translation>Connexion disponible, mais les réglages ne se téléchargent pas. Vérifiez le NUMÉRO DE RÉSERVATION ou contactez le support.</translation>
    </message>
    <message>
        <source>No internet connection and no cached data for ORDER ID.</source>
        <translation>Pas de connexion Internet ni de données enregistrées pour ce NUMÉRO DE RÉSERVATION.</translation>
    </message>
    <message>
        <source>Error accessing cached data from local drive.</source>
        <translation>Impossible de lire les données enregistrées sur le disque.</translation>
    </message>
    <message>
        <source>The kiosk kept ending and is no longer restarted by itself: %1. Check the camera, the printer and the kiosk&apos;s log, then book the event again.</source>
        <translation>Le kiosque s&apos;est arrêté à plusieurs reprises et ne redémarre plus de lui-même&#xa0;: %1. Vérifiez l&apos;appareil photo, l&apos;imprimante et le journal du kiosque, puis réservez de nouveau l&apos;événement.</translation>
    </message>
</context>
<context>
    <name>CameraWin</name>
    <message>
        <source>Camera not available</source>
        <translation>Caméra indisponible</translation>
    </message>
    <message>
        <source>Get ready!</source>
        <translation>Préparez-vous&#xa0;!</translation>
    </message>
    <message>
        <source>Processing images...</source>
        <translation>Traitement des photos...</translation>
    </message>
</context>
<context>
    <name>CameraWinState</name>
    <message>
        <source>Error taking picture: %1</source>
        <extracomment>%1 is what went wrong, in English.</extracomment>
        <translation>Erreur pendant la prise de vue&#xa0;: %1</translation>
    </message>
    <message>
        <source>Camera Error: %1</source>
        <extracomment>%1 is the camera&apos;s own description of the fault, in English.</extracomment>
        <translation>Erreur de caméra&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>Oooops!:</source>
        <extracomment>The title of the dialog that tells why a booking did not go through.</extracomment>
        <translation>Oups&#xa0;!&#xa0;:</translation>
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
        <translation>BIENVENUE&#xa0;!</translation>
    </message>
    <message>
        <source>PLEASE, ENTER YOUR BOOKING NUMBER</source>
        <translation>SAISISSEZ VOTRE NUMÉRO DE RÉSERVATION</translation>
    </message>
    <message>
        <source>CLEAR</source>
        <extracomment>The keypad&apos;s key that empties the booking number.</extracomment>
        <translation>EFFACER</translation>
    </message>
    <message>
        <source>SUBMIT</source>
        <translation>VALIDER</translation>
    </message>
</context>
<context>
    <name>NoQrScreen</name>
    <message>
        <source>NO QR FOR THAT PHOTOS</source>
        <extracomment>The photos could not be uploaded, so no QR code leads to them.</extracomment>
        <translation>PAS DE QR CODE POUR CES PHOTOS</translation>
    </message>
    <message>
        <source>please, check your internet connection</source>
        <extracomment>Shown in upper case.</extracomment>
        <translation>vérifiez la connexion Internet</translation>
    </message>
</context>
<context>
    <name>PrintAndQrScreen</name>
    <message>
        <source>PRINTING...</source>
        <translation>IMPRESSION...</translation>
    </message>
    <message>
        <source>Scan the QR code and 
 download your photos</source>
        <extracomment>Shown in upper case, on two lines.</extracomment>
        <translation>Scannez le QR code et 
 téléchargez vos photos</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>RETOUR AU DÉBUT</translation>
    </message>
</context>
<context>
    <name>PrintOnlyScreen</name>
    <message>
        <source>PRINTING...</source>
        <translation>IMPRESSION...</translation>
    </message>
    <message>
        <source>20 seconds to print...</source>
        <translation>20 secondes d&apos;impression...</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>RETOUR AU DÉBUT</translation>
    </message>
</context>
<context>
    <name>PrintOrBackScreen</name>
    <message>
        <source>Processing images...</source>
        <translation>Traitement des photos...</translation>
    </message>
    <message>
        <source>Back to Start</source>
        <extracomment>A button label, shown in upper case.</extracomment>
        <translation>Retour au début</translation>
    </message>
    <message>
        <source>Print</source>
        <extracomment>A button label, shown in upper case.</extracomment>
        <translation>Imprimer</translation>
    </message>
</context>
<context>
    <name>QrOnlyScreen</name>
    <message>
        <source>TAKE YOUR PHONE AND SCAN THE QR CODE</source>
        <translation>PRENEZ VOTRE TÉLÉPHONE ET SCANNEZ LE QR CODE</translation>
    </message>
    <message>
        <source>DOWNLOAD PHOTO 
 ON YOUR DEVICE AND SHARE IT</source>
        <extracomment>On two lines.</extracomment>
        <translation>TÉLÉCHARGEZ LA PHOTO 
 SUR VOTRE APPAREIL ET PARTAGEZ-LA</translation>
    </message>
    <message>
        <source>BACK TO START</source>
        <translation>RETOUR AU DÉBUT</translation>
    </message>
</context>
<context>
    <name>StartScreen</name>
    <message>
        <source>Error: %1</source>
        <extracomment>%1 is why the start picture could not be looked for, in English.</extracomment>
        <translation>Erreur&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>UpdaterWidget</name>
    <message>
        <source>Update Ready</source>
        <translation>Mise à jour prête</translation>
    </message>
    <message>
        <source>Version %1 is now ready to be installed!</source>
        <extracomment>%1 is the new version, as in 1.2.0.</extracomment>
        <translation>La version %1 est prête à être installée&#xa0;!</translation>
    </message>
    <message>
        <source>You are currently running version %1.</source>
        <extracomment>%1 is the version running now, as in 1.1.0.</extracomment>
        <translation>Vous utilisez actuellement la version %1.</translation>
    </message>
    <message>
        <source>Update now to get the latest features and fixes.</source>
        <translation>Mettez à jour maintenant pour profiter des dernières nouveautés et corrections.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>Installer maintenant</translation>
    </message>
</context>
</TS>
