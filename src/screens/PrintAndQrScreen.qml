
PlaceholderScreen {
    screenName: "PrintAndQrScreen"
}
